#include "platform/files/file_error.hpp"

#include <cerrno>
#include <utility>

namespace glyphmill::files {
namespace fs = std::filesystem;
namespace {

bool isSystemCode(const std::error_code& code)
{
    return code.category() == std::generic_category() || code.category() == std::system_category();
}

class ItemFaultCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "glyphmill item"; }
    std::string message(int value) const override
    {
        switch (static_cast<ItemFault>(value)) {
        case ItemFault::notAFolder: return "Not a directory";
        case ItemFault::notAFile: return "Not a regular file";
        case ItemFault::folderMoved: return "Directory moved or removed while in use";
        }
        return "Unknown item fault";
    }
};

const ItemFaultCategory& itemFaults()
{
    static const ItemFaultCategory category;
    return category;
}

bool isItemFault(const std::error_code& code, ItemFault fault)
{
    return code.category() == itemFaults() && code.value() == static_cast<int>(fault);
}

// The reasons a user meets in practice, in the language of every other text; anything rarer
// keeps the system's own wording.
std::string reasonText(const std::error_code& code)
{
    if (isSystemCode(code)) {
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
    if (isItemFault(code, ItemFault::notAFolder))
        return "no es una carpeta";
    if (isItemFault(code, ItemFault::notAFile))
        return "no es un archivo";
    return code.message();
}

std::string quoted(const fs::path& path)
{
    return "\u00AB" + path.string() + "\u00BB";
}

// A full disk is the one failure a user can mend at once, so it leads its own sentence.
std::string fullDiskSentence(const std::error_code& code, const fs::path& path)
{
    if (!isSystemCode(code))
        return {};
    if (code.value() == ENOSPC)
        return "No queda espacio en el disco para guardar " + quoted(path) + ".";
    if (code.value() == EDQUOT)
        return "Se ha superado la cuota de disco al guardar " + quoted(path) + ".";
    return {};
}

const char* toolVerb(FileAction action)
{
    switch (action) {
    case FileAction::read: return "cannot be read";
    case FileAction::write: return "cannot be written";
    case FileAction::makeFolder: return "cannot be created";
    case FileAction::replace: return "cannot be replaced";
    case FileAction::remove: return "cannot be removed";
    case FileAction::nameLength: return "is too long";
    }
    return "failed";
}

std::string toolLine(FileAction action, const fs::path& path, const std::error_code& code, std::size_t bytes,
                     std::size_t limit)
{
    if (action == FileAction::nameLength)
        return "the name is too long (" + std::to_string(bytes) + " bytes, at most " + std::to_string(limit) + ")";
    return path.string() + " " + toolVerb(action) + " (" + code.message() + ")";
}

}  // namespace

std::error_code makeErrorCode(ItemFault fault)
{
    return {static_cast<int>(fault), itemFaults()};
}

FileError::FileError(FileAction action, fs::path path, std::error_code code)
    : FileError(action, std::move(path), code, 0, 0)
{
}

FileError::FileError(FileAction action, fs::path path, std::error_code code, std::size_t bytes, std::size_t limit)
    : std::runtime_error(toolLine(action, path, code, bytes, limit)), action_(action), path_(std::move(path)),
      code_(code), bytes_(bytes), limit_(limit)
{
}

FileError FileError::nameTooLong(std::size_t bytes, std::size_t limit)
{
    return FileError(FileAction::nameLength, {}, std::make_error_code(std::errc::filename_too_long), bytes, limit);
}

FileError FileError::folderMoved(fs::path folder)
{
    return FileError(FileAction::write, std::move(folder), makeErrorCode(ItemFault::folderMoved));
}

bool FileError::isDiskFull() const noexcept
{
    return isSystemCode(code_) && (code_.value() == ENOSPC || code_.value() == EDQUOT);
}

FileError FileError::at(fs::path other) const
{
    FileError moved(action_, std::move(other), code_, bytes_, limit_);
    moved.item_ = item_;
    return moved;
}

FileError FileError::makingInTemporaryFolder(fs::path item) const
{
    FileError told = *this;
    told.item_ = std::move(item);
    return told;
}

std::string FileError::windowText() const
{
    if (action_ == FileAction::nameLength)
        return "El nombre es demasiado largo: ocupa " + std::to_string(bytes_) +
               " bytes y puede ocupar como m\u00E1ximo " + std::to_string(limit_) + ".";
    // The temporary folder's name alone would not say that the icon is what was not made.
    if (!item_.empty() && isDiskFull())
        return (code_.value() == ENOSPC ? "No queda espacio en el disco de la carpeta temporal "
                                        : "Se ha superado la cuota de disco en la carpeta temporal ") +
               quoted(path_) + " para crear " + quoted(item_) + ".";
    if (std::string full = fullDiskSentence(code_, path_); !full.empty())
        return full;
    if (isItemFault(code_, ItemFault::folderMoved))
        return "La carpeta " + quoted(path_) + " se ha movido o eliminado mientras se trabajaba en ella.";
    const char* opening = "No se ha podido completar la operaci\u00F3n con ";
    switch (action_) {
    case FileAction::read: opening = "No se ha podido leer "; break;
    case FileAction::write: opening = "No se ha podido guardar "; break;
    case FileAction::makeFolder: opening = "No se ha podido crear la carpeta "; break;
    case FileAction::replace: opening = "No se ha podido reemplazar "; break;
    case FileAction::remove: opening = "No se ha podido eliminar "; break;
    case FileAction::nameLength: break;
    }
    return opening + quoted(path_) + ": " + reasonText(code_) + ".";
}

void fail(FileAction action, const fs::path& path, int error)
{
    throw FileError(action, path, std::error_code(error, std::generic_category()));
}

std::string windowText(const fs::filesystem_error& error)
{
    const bool hasFirst = !error.path1().empty();
    const bool hasSecond = !error.path2().empty();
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

}  // namespace glyphmill::files
