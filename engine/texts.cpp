/*
 * Builds complete Spanish sentences from error codes, paths, pixel sizes and signal numbers,
 * keeping no state between calls. Both file error functions follow the same path: cases that
 * deserve a sentence of their own are tried first, and what remains becomes an opening, the quoted
 * path and a reason, joined by a colon. The helpers for reasons return bare fragments, so the
 * callers own the capital letter and the final period. The order of the checks therefore decides
 * which wording a failure gets.
 */
#include "engine/texts.hpp"

#include <cerrno>
#include <csignal>

namespace glyphmill::engine {

// These const objects have external linkage only because the included header declares them extern;
// without that declaration, other translation units could not link to them.
const std::string_view kUnknownErrorText = "Error desconocido.";
const std::string_view kInvalidImageText = "El archivo seleccionado no es una imagen PNG válida.";
const std::string_view kOutputNotCreatedText = "El archivo ICNS no se creó correctamente.";

std::string invalidSizeText(std::int64_t width, std::int64_t height)
{
    return "La imagen mide " + std::to_string(width) + "×" + std::to_string(height) +
           " píxeles.\n\nDebe medir exactamente 1024×1024 píxeles.";
}

namespace {

// The parameters are 64-bit, so a 32-bit unsigned side passed by the callers widens without loss.
std::string sideText(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + "×" + std::to_string(height);
}

}  // namespace

std::string drawingInvalidText(const std::string& file, std::uint32_t side)
{
    return "El dibujo «" + file + "» para el tamaño de " + sideText(side, side) +
           " píxeles no es una imagen PNG válida.";
}

// `side` is what the entry requires, `width` and `height` what the picture has: a 40×32 picture
// for side 32 is told as 40×32, then 32×32 twice as the requirement.
std::string drawingWrongSizeText(const std::string& file, std::uint32_t side, std::int64_t width, std::int64_t height)
{
    return "El dibujo «" + file + "» mide " + sideText(width, height) + " píxeles.\n\nPara el tamaño de " +
           sideText(side, side) + " píxeles debe medir exactamente " + sideText(side, side) + " píxeles.";
}

namespace {

// The reasons a user meets in practice, in the language of every other text; anything rarer
// keeps the system's own wording.
std::string reasonText(const std::error_code& code)
{
    // The errno constants mean something only for a system code; the same number in another
    // category could stand for a different error, so the switch is guarded.
    if (files::isSystemCode(code)) {
        switch (code.value()) {
        // Each reason starts in lower case and has no period, because it lands after ": " and the
        // caller closes the sentence.
        case ENOENT: return "no existe el archivo o la carpeta";
        case EACCES: return "permiso denegado";
        case EPERM: return "operaci\u00F3n no permitida";
        case EEXIST: return "ya existe un elemento con ese nombre";
        case ENOTDIR: return "una parte de la ruta no es una carpeta";
        case EISDIR: return "es una carpeta";
        case ENOTEMPTY: return "la carpeta no est\u00E1 vac\u00EDa";
        case ENOSPC: return "no queda espacio en el disco";
        case EDQUOT: return "se ha superado la cuota de disco";
        case EROFS: return "el sistema de archivos es de solo lectura";
        case ENAMETOOLONG: return "el nombre es demasiado largo";
        case EXDEV: return "el destino est\u00E1 en otro sistema de archivos";
        case EBUSY: return "el elemento est\u00E1 en uso";
        case EIO: return "error de entrada/salida";
        case ELOOP: return "demasiados enlaces simb\u00F3licos";
        default: break;
        }
    }
    if (files::isItemFault(code, files::ItemFault::notAFolder))
        return "no es una carpeta";
    if (files::isItemFault(code, files::ItemFault::notAFile))
        return "no es un archivo";
    return code.message();
}

std::string quoted(const std::filesystem::path& path)
{
    // string() adds no quotes or escapes of its own, which streaming the path would do inside
    // these marks.
    return "\u00AB" + path.string() + "\u00BB";
}

// A full disk is the one failure a user can mend at once, so it leads its own sentence.
std::string fullDiskSentence(const std::error_code& code, const std::filesystem::path& path)
{
    // An empty result means the failure is not about space, and callers test for it to go on to
    // their general wording.
    if (!files::isSystemCode(code))
        return {};
    if (code.value() == ENOSPC)
        return "No queda espacio en el disco para guardar " + quoted(path) + ".";
    if (code.value() == EDQUOT)
        return "Se ha superado la cuota de disco al guardar " + quoted(path) + ".";
    return {};
}

}  // namespace

std::string fileErrorText(const files::FileError& error)
{
    // This case comes first because its sentence rests on the byte counts alone and uses neither
    // the path nor the code.
    if (error.action() == files::FileAction::nameLength)
        return "El nombre es demasiado largo: ocupa " + std::to_string(error.nameBytes()) +
               " bytes y puede ocupar como m\u00E1ximo " + std::to_string(error.nameLimit()) + ".";
    // The temporary folder's name alone would not say that the icon is what was not made.
    if (!error.itemBeingMade().empty() && error.isDiskFull())
        return (error.code().value() == ENOSPC ? "No queda espacio en el disco de la carpeta temporal "
                                               : "Se ha superado la cuota de disco en la carpeta temporal ") +
               quoted(error.path()) + " para crear " + quoted(error.itemBeingMade()) + ".";
    // Returning here keeps the reason from being told twice: a write that meets ENOSPC gives one
    // sentence about space, not "No se ha podido guardar" with the reason after a colon.
    if (std::string full = fullDiskSentence(error.code(), error.path()); !full.empty())
        return full;
    // reasonText has no phrase for folderMoved, so falling through would end in the code's own
    // message.
    if (files::isItemFault(error.code(), files::ItemFault::folderMoved))
        return "La carpeta " + quoted(error.path()) + " se ha movido o eliminado mientras se trabajaba en ella.";
    const char* opening = "No se ha podido completar la operaci\u00F3n con ";
    // nameLength has already returned above; it is listed so that the switch, having no default,
    // lets a compiler warn when an enumerator is left out.
    switch (error.action()) {
    case files::FileAction::read: opening = "No se ha podido leer "; break;
    case files::FileAction::write: opening = "No se ha podido guardar "; break;
    case files::FileAction::makeFolder: opening = "No se ha podido crear la carpeta "; break;
    case files::FileAction::replace: opening = "No se ha podido reemplazar "; break;
    case files::FileAction::remove: opening = "No se ha podido eliminar "; break;
    case files::FileAction::nameLength: break;
    }
    // A read that fails with ENOENT on a.png gives "No se ha podido leer «a.png»: no existe el
    // archivo o la carpeta."
    return opening + quoted(error.path()) + ": " + reasonText(error.code()) + ".";
}

std::string fileSystemErrorText(const std::filesystem::filesystem_error& error)
{
    // A filesystem_error can carry two paths, one or none, and each case needs a different
    // sentence.
    const bool hasFirst = !error.path1().empty();
    const bool hasSecond = !error.path2().empty();
    // The full-disk sentence has to name a path, so without one the failure keeps the general
    // opening and ENOSPC is told by reasonText instead.
    if (hasFirst || hasSecond) {
        if (std::string full = fullDiskSentence(error.code(), hasFirst ? error.path1() : error.path2());
            !full.empty())
            return full;
    }
    std::string text;
    if (hasFirst && hasSecond)
        text = "No se ha podido completar la operaci\u00F3n con " + quoted(error.path1()) + " y " +
               quoted(error.path2());
    else if (hasFirst || hasSecond)
        text = "No se ha podido completar la operaci\u00F3n con " + quoted(hasFirst ? error.path1() : error.path2());
    else
        text = "No se ha podido completar una operaci\u00F3n con archivos";
    return text + ": " + reasonText(error.code()) + ".";
}

std::string commandFailedText(const std::string& command, const std::string& message)
{
    return "Ha fallado el comando " + command + ".\n\n" + message;
}

std::string killedBySignalText(int signalNumber)
{
    struct Known {
        int number;
        std::string_view name;
        std::string_view meaning;
    };
    // Signal numbers can differ between platforms, so the rows use the macros; the views point at
    // literals, which live as long as the program.
    static constexpr Known kKnown[] = {
        {SIGKILL, "SIGKILL", "terminación forzosa"},
        {SIGTERM, "SIGTERM", "petición de terminación"},
        {SIGINT, "SIGINT", "interrupción"},
        {SIGHUP, "SIGHUP", "desconexión del terminal"},
        {SIGQUIT, "SIGQUIT", "salida forzada"},
        {SIGSEGV, "SIGSEGV", "acceso indebido a la memoria"},
        {SIGBUS, "SIGBUS", "error de bus"},
        {SIGABRT, "SIGABRT", "el programa se ha abortado a sí mismo"},
        {SIGILL, "SIGILL", "instrucción no válida"},
        {SIGFPE, "SIGFPE", "error aritmético"},
        {SIGPIPE, "SIGPIPE", "tubería rota"},
        {SIGXCPU, "SIGXCPU", "límite de tiempo de procesador superado"},
        {SIGXFSZ, "SIGXFSZ", "límite de tamaño de archivo superado"},
    };
    // A signal outside the table is told by number alone: 64, if no row has it, gives "El programa
    // ha terminado por la señal 64."
    for (const Known& known : kKnown)
        if (known.number == signalNumber)
            return "El programa ha terminado por la señal " + std::string(known.name) + " (" +
                   std::string(known.meaning) + ").";
    return "El programa ha terminado por la señal " + std::to_string(signalNumber) + ".";
}

}  // namespace glyphmill::engine
