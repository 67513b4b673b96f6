#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/icon_generator_error.hpp"

namespace glyphmill {
namespace {

// The reasons a user meets in practice, in the language of every other text; anything rarer
// keeps the system's own wording.
std::string reasonText(const std::error_code& code)
{
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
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
    return code.message();
}

std::string quoted(const std::filesystem::path& path)
{
    return "\u00AB" + path.string() + "\u00BB";
}

std::string describeFileSystemError(const std::filesystem::filesystem_error& error)
{
    const bool hasFirst = !error.path1().empty();
    const bool hasSecond = !error.path2().empty();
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

}  // namespace

std::string localizedDescription(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const IconGeneratorError*>(&error))
        return *own->errorDescription();
    if (const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return describeFileSystemError(*fileSystem);
    return error.what();
}

std::string localizedDescription(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return localizedDescription(caught);
    } catch (...) {
        return "Error desconocido.";
    }
}

}  // namespace glyphmill
