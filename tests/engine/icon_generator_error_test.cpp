/*
 * Pins the Spanish texts that users read for the generator's errors, and how those errors behave
 * as values. A table of cases drives one parameterised test, which reads each error's text by four
 * routes that must agree: the error's own description, what(), and localizedDescription given
 * either a reference or an exception_ptr. Separate tests then check the stored variant and its
 * equality, file system errors with one or two paths, and foreign exceptions down to a thrown int
 * and a null pointer. Accented letters in expected texts are written as UTF-8 byte escapes.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/icon_generator_error.hpp"

namespace glyphmill::engine {
namespace {

struct TextCase {
    const char* what;
    IconGeneratorError error;
    std::string expected;  // spelled in bytes, so an encoding slip cannot match by accident
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Failures then show the label rather than a dump of the struct.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.what;
}

class ErrorText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorText, IsTheFixedSpanishTextEverywhere)
{
    const IconGeneratorError& error = GetParam().error;
    EXPECT_EQ(error.errorDescription(), GetParam().expected);
    EXPECT_EQ(std::string(error.what()), GetParam().expected);
    EXPECT_EQ(localizedDescription(error), GetParam().expected);
    // make_exception_ptr copies the error, so the text must survive both the copy and the
    // type-erased pointer.
    EXPECT_EQ(localizedDescription(std::make_exception_ptr(error)), GetParam().expected);
}

// The literal is split after \x97 because a hex escape swallows every hex digit behind it:
// \x971024 would be read as one oversized escape.
const std::string kSizeTail = " p\xC3\xADxeles.\n\nDebe medir exactamente 1024\xC3\x97"
                              "1024 p\xC3\xADxeles.";

// Sides are printed as given, even zero or negative, and both appear when only one is wrong. The
// smallest int64 has no positive counterpart, so formatting by negation would overflow on it. A
// command's message follows a blank line untrimmed, so an empty one leaves the text ending in two
// line feeds.
INSTANTIATE_TEST_SUITE_P(
    AllCases, ErrorText,
    ::testing::Values(
        TextCase{"square", IconGeneratorError::invalidSize(512, 512),
                 "La imagen mide 512\xC3\x97"
                 "512" +
                     kSizeTail},
        TextCase{"zeros", IconGeneratorError::invalidSize(0, 0),
                 "La imagen mide 0\xC3\x97"
                 "0" +
                     kSizeTail},
        TextCase{"one side wrong", IconGeneratorError::invalidSize(1024, 768),
                 "La imagen mide 1024\xC3\x97"
                 "768" +
                     kSizeTail},
        TextCase{"negative and widest", IconGeneratorError::invalidSize(-5, std::numeric_limits<std::int64_t>::min()),
                 "La imagen mide -5\xC3\x97-9223372036854775808" + kSizeTail},
        TextCase{"tool failed", IconGeneratorError::commandFailed("/usr/bin/sips", "Error desconocido."),
                 "Ha fallado el comando /usr/bin/sips.\n\nError desconocido."},
        TextCase{"empty message", IconGeneratorError::commandFailed("/usr/bin/iconutil", ""),
                 "Ha fallado el comando /usr/bin/iconutil.\n\n"},
        TextCase{"message keeps its line feed", IconGeneratorError::commandFailed("/x/sips", " no cabe\n"),
                 "Ha fallado el comando /x/sips.\n\n no cabe\n"},
        TextCase{"invalid image", IconGeneratorError::invalidImage(),
                 "El archivo seleccionado no es una imagen PNG v\xC3\xA1lida."},
        TextCase{"output missing", IconGeneratorError::outputNotCreated(),
                 "El archivo ICNS no se cre\xC3\xB3 correctamente."}),
    [](const auto& info) {
        std::string name = info.param.what;
        // Test names may hold only letters, digits and underscores, so "one side wrong" becomes
        // one_side_wrong. Labels that differ only in punctuation would collide.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(IconGeneratorErrorValue, KeepsItsCaseAndPayload)
{
    const auto size = IconGeneratorError::invalidSize(1024, 768);
    ASSERT_TRUE(std::holds_alternative<IconGeneratorError::InvalidSize>(size.value()));
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(std::get<IconGeneratorError::InvalidSize>(size.value()), (IconGeneratorError::InvalidSize{1024, 768}));

    const auto failed = IconGeneratorError::commandFailed("/usr/bin/sips", "m");
    ASSERT_TRUE(std::holds_alternative<IconGeneratorError::CommandFailed>(failed.value()));
    EXPECT_EQ(std::get<IconGeneratorError::CommandFailed>(failed.value()),
              (IconGeneratorError::CommandFailed{"/usr/bin/sips", "m"}));

    EXPECT_EQ(IconGeneratorError::invalidImage(), IconGeneratorError::invalidImage());
    EXPECT_NE(IconGeneratorError::invalidImage(), IconGeneratorError::outputNotCreated());
    // Same two numbers, swapped: equality has to compare width with width and height with height.
    EXPECT_NE(size, IconGeneratorError::invalidSize(768, 1024));
}

TEST(FileSystemErrorDescription, NamesThePathsAndTheReasonInSpanish)
{
    namespace fs = std::filesystem;
    // The exact match also proves that the English "cannot remove" does not leak into the user's
    // text.
    const fs::filesystem_error oneMissing("cannot remove", fs::path("/dest/AppIcon.icns"),
                                          std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(localizedDescription(oneMissing),
              "No se ha podido completar la operaci\xC3\xB3n con \xC2\xAB/dest/AppIcon.icns\xC2\xBB: "
              "no existe el archivo o la carpeta.");

    const fs::filesystem_error twoDenied("cannot copy", fs::path("/a b/x.iconset"), fs::path("/dest/x.iconset"),
                                         std::make_error_code(std::errc::permission_denied));
    // The second path must still be there after the trip through the pointer, and the space in the
    // first is kept as it is.
    EXPECT_EQ(localizedDescription(std::make_exception_ptr(twoDenied)),
              "No se ha podido completar la operaci\xC3\xB3n con \xC2\xAB/a b/x.iconset\xC2\xBB y "
              "\xC2\xAB/dest/x.iconset\xC2\xBB: permiso denegado.");

    // A reason without a Spanish wording keeps the system's own.
    const auto rare = std::make_error_code(std::errc::connection_refused);
    const std::string text = localizedDescription(fs::filesystem_error("x", fs::path("/p"), rare));
    // The system's wording can differ between platforms, so only the quoted path and the reason
    // are looked for, not the whole sentence.
    EXPECT_NE(text.find("\xC2\xAB/p\xC2\xBB"), std::string::npos) << text;
    EXPECT_NE(text.find(rare.message()), std::string::npos) << text;
}

TEST(LocalizedDescription, CoversAnyOtherError)
{
    EXPECT_EQ(localizedDescription(std::runtime_error("otro fallo")), "otro fallo");
    EXPECT_EQ(localizedDescription(std::make_exception_ptr(std::runtime_error("otro fallo"))), "otro fallo");
    EXPECT_EQ(localizedDescription(std::make_exception_ptr(42)), "Error desconocido.");
    // Rethrowing a null exception_ptr is undefined behaviour, so null has to be told apart first;
    // it yields an empty text, unlike the int above.
    EXPECT_EQ(localizedDescription(std::exception_ptr()), "");
}

}  // namespace
}  // namespace glyphmill::engine
