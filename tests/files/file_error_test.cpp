/*
 * Checks the Spanish text for a window and the English one-line text of a failed file step, both
 * made from an action, a path and an errno value. No file is touched: the errors are built by hand
 * and their texts are compared with whole sentences, so a changed word or quotation mark fails a
 * test. The last test hands std::filesystem errors to windowText, with one path, two paths and
 * none.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/files/file_error.hpp"

namespace glyphmill::files {
namespace {

// The generic category reads the value as a POSIX errno, so ENOSPC here equals
// std::errc::no_space_on_device.
std::error_code code(int value)
{
    return std::error_code(value, std::generic_category());
}

TEST(FileError, WindowTexts)
{
    struct Case {
        FileAction action;
        int error;
        const char* text;
    };
    // ENOSPC gives one sentence for write and replace alike, while for EACCES, EROFS, EISDIR and
    // ENOENT the action picks the first half and the errno the reason after the colon.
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
    for (const Case& c : cases) {
        const FileError error(c.action, "/d/a b.icns", code(c.error));
        EXPECT_EQ(error.windowText(), c.text);
        // The errno alone decides this, whatever the action: a used-up quota counts as a full disk
        // too.
        EXPECT_EQ(error.isDiskFull(), c.error == ENOSPC || c.error == EDQUOT);
    }
}

TEST(FileError, ToolLineIsOneLineWithPathAndReason)
{
    const FileError error(FileAction::write, "/d/out.png", code(ENOSPC));
    // The reason is asked of an equal error code, since its wording belongs to the C library and
    // differs between systems.
    EXPECT_EQ(std::string(error.what()), "/d/out.png cannot be written (" + code(ENOSPC).message() + ")");
}

TEST(FileError, AtTellsTheSameFailureAgainstAnotherPath)
{
    const FileError hidden(FileAction::write, "/d/.glyphmill-X/icon.png", code(ENOSPC));
    const FileError told = hidden.at("/d/icon.png");
    EXPECT_EQ(told.path(), "/d/icon.png");
    EXPECT_EQ(told.code(), hidden.code());
    EXPECT_EQ(told.windowText(), "No queda espacio en el disco para guardar \u00AB/d/icon.png\u00BB.");
    // The tool line has to be made anew for the new path as well; one carried over would still
    // show the hidden folder.
    EXPECT_EQ(std::string(told.what()).find(".glyphmill-"), std::string::npos);
}

TEST(FileError, NameTooLongTellsTheLength)
{
    const FileError error = FileError::nameTooLong(250, 247);
    EXPECT_EQ(error.windowText(),
              "El nombre es demasiado largo: ocupa 250 bytes y puede ocupar como m\u00E1ximo 247.");
    EXPECT_EQ(std::string(error.what()), "the name is too long (250 bytes, at most 247)");
}

TEST(FileSystemErrorText, FullDiskLeadsAndOtherReasonsFollowThePaths)
{
    namespace fs = std::filesystem;
    EXPECT_EQ(windowText(fs::filesystem_error("x", "/d/f", code(ENOSPC))),
              "No queda espacio en el disco para guardar \u00AB/d/f\u00BB.");
    EXPECT_EQ(windowText(fs::filesystem_error("x", "/a", "/b", code(EXDEV))),
              "No se ha podido completar la operaci\u00F3n con \u00AB/a\u00BB y \u00AB/b\u00BB: el destino est\u00E1 "
              "en otro sistema de archivos.");
    EXPECT_EQ(windowText(fs::filesystem_error("x", code(EIO))),
              "No se ha podido completar una operaci\u00F3n con archivos: error de entrada/salida.");
}

}  // namespace
}  // namespace glyphmill::files
