/*
 * Checks the exact Spanish sentences that localizedDescription builds from file errors, both the
 * project's FileError and the standard filesystem_error. Each test makes an error from an errno
 * value through one helper and compares the whole text, so a change of wording must be made here
 * too. No test touches the disk; the paths are only text.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "engine/icon_generator_error.hpp"
#include "platform/files/file_error.hpp"

namespace glyphmill::engine {
namespace {

using files::FileAction;
using files::FileError;

std::error_code code(int value)
{
    // The generic category reads the value as an errno constant, such as ENOSPC.
    return std::error_code(value, std::generic_category());
}

TEST(FileErrorText, EachActionAndReason)
{
    struct Case {
        FileAction action;
        int error;
        const char* text;
    };
    // A full disk reads the same for write and replace, while EACCES, EROFS, EISDIR and ENOENT
    // follow a phrase chosen by the action.
    const Case cases[] = {
        {FileAction::write, ENOSPC, "No queda espacio en el disco para guardar \u00AB/d/a b.icns\u00BB."},
        {FileAction::replace, ENOSPC, "No queda espacio en el disco para guardar \u00AB/d/a b.icns\u00BB."},
        {FileAction::write, EDQUOT, "Se ha superado la cuota de disco al guardar \u00AB/d/a b.icns\u00BB."},
        {FileAction::write, EACCES, "No se ha podido guardar \u00AB/d/a b.icns\u00BB: permiso denegado."},
        {FileAction::makeFolder, EROFS,
         "No se ha podido crear la carpeta \u00AB/d/a b.icns\u00BB: el sistema de archivos es de solo lectura."},
        {FileAction::replace, EISDIR, "No se ha podido reemplazar \u00AB/d/a b.icns\u00BB: es una carpeta."},
        {FileAction::read, ENOENT,
         "No se ha podido leer \u00AB/d/a b.icns\u00BB: no existe el archivo o la carpeta."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localizedDescription(FileError(c.action, "/d/a b.icns", code(c.error))), c.text);
}

TEST(FileErrorText, ToldAgainstTheUsersPath)
{
    // at() changes only the path told: action and reason still give the full-disk sentence,
    // without the hidden folder's name.
    const FileError told = FileError(FileAction::write, "/d/.glyphmill-X/icon.png", code(ENOSPC)).at("/d/icon.png");
    EXPECT_EQ(localizedDescription(told), "No queda espacio en el disco para guardar \u00AB/d/icon.png\u00BB.");
}

TEST(FileErrorText, NameTooLongTellsTheLength)
{
    // The length found goes first, then the limit: 247 leaves room for the 8 bytes of ".iconset"
    // in a 255-byte file name.
    EXPECT_EQ(localizedDescription(FileError::nameTooLong(250, 247)),
              "El nombre es demasiado largo: ocupa 250 bytes y puede ocupar como m\u00E1ximo 247.");
}

TEST(FileSystemErrorText, FullDiskLeadsAndOtherReasonsFollowThePaths)
{
    namespace fs = std::filesystem;
    // A filesystem_error carries no action, yet ENOSPC still gives the sentence about saving.
    EXPECT_EQ(localizedDescription(fs::filesystem_error("x", "/d/f", code(ENOSPC))),
              "No queda espacio en el disco para guardar \u00AB/d/f\u00BB.");
    EXPECT_EQ(localizedDescription(fs::filesystem_error("x", "/a", "/b", code(EXDEV))),
              "No se ha podido completar la operaci\u00F3n con \u00AB/a\u00BB y \u00AB/b\u00BB: el destino est\u00E1 "
              "en otro sistema de archivos.");
    EXPECT_EQ(localizedDescription(fs::filesystem_error("x", code(EIO))),
              "No se ha podido completar una operaci\u00F3n con archivos: error de entrada/salida.");
}

}  // namespace
}  // namespace glyphmill::engine
