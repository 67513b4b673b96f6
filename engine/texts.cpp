#include "engine/texts.hpp"

#include <cerrno>

namespace glyphmill::engine {

const std::string_view kUnknownErrorText = "Error desconocido.";
const std::string_view kInvalidImageText = "El archivo seleccionado no es una imagen PNG válida.";
const std::string_view kOutputNotCreatedText = "El archivo ICNS no se creó correctamente.";

std::string invalidSizeText(std::int64_t width, std::int64_t height)
{
    return "La imagen mide " + std::to_string(width) + "×" + std::to_string(height) +
           " píxeles.\n\nDebe medir exactamente 1024×1024 píxeles.";
}

std::string commandFailedText(const std::string& command, const std::string& message)
{
    return "Ha fallado el comando " + command + ".\n\n" + message;
}

std::string fileOperationFailedText(const std::optional<std::string>& first, const std::optional<std::string>& second,
                                    std::string_view reason)
{
    const auto quoted = [](const std::string& name) { return "«" + name + "»"; };
    std::string text;
    if (first && second)
        text = "No se ha podido completar la operación con " + quoted(*first) + " y " + quoted(*second);
    else if (first || second)
        text = "No se ha podido completar la operación con " + quoted(first ? *first : *second);
    else
        text = "No se ha podido completar una operación con archivos";
    return text + ": " + std::string(reason) + ".";
}

std::optional<std::string_view> reasonText(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT: return "no existe el archivo o la carpeta";
    case EACCES: return "permiso denegado";
    case EPERM: return "operación no permitida";
    case EEXIST: return "ya existe un elemento con ese nombre";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EISDIR: return "es una carpeta";
    case ENOTEMPTY: return "la carpeta no está vacía";
    case ENOSPC: return "no queda espacio en el disco";
    case EDQUOT: return "se ha superado la cuota de disco";
    case EROFS: return "el sistema de archivos es de solo lectura";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case EXDEV: return "el destino está en otro sistema de archivos";
    case EBUSY: return "el elemento está en uso";
    case EIO: return "error de entrada/salida";
    case ELOOP: return "demasiados enlaces simbólicos";
    default: return std::nullopt;
    }
}

}  // namespace glyphmill::engine
