/*
 * Turns the argument list into exactly one Command and holds the usage, help and version texts.
 * parseCommandLine looks for help and version first, then walks the arguments once, collecting
 * options and files, and last checks the rules that join several options. Parser::valueOf
 * recognises an option and may consume the argument after it, so it and the main loop advance the
 * same index. A problem travels back as a UsageError value inside a variant, and the first one met
 * ends the parse.
 */
#include "app/command_line.hpp"

#include <algorithm>
#include <string_view>

namespace glyphmill::app {
namespace {

// An option that takes a value, in its long, `--long=VALUE`, short and `-sVALUE` forms.
struct ValueOption {
    // Error texts about a missing value use this spelling, even when the short form was typed.
    std::string_view longName;
    // Empty means there is no short form. valueOf tests for that before comparing, because every
    // argument starts with the empty string.
    std::string_view shortName;
};
constexpr ValueOption kOutput{"--output", "-o"};
constexpr ValueOption kName{"--name", "-n"};
constexpr ValueOption kFormat{"--format", "-f"};
constexpr ValueOption kPicture{"--picture", ""};  // long form only
constexpr std::string_view kKeepIconset = "--keep-iconset";

// Keeps a reference to the arguments, so they must outlive the parser.
struct Parser {
    const std::vector<std::string>& arguments;
    // Index of the first argument not yet read. The main loop steps past an argument before asking
    // valueOf about it, so here it already points at a possible value.
    std::size_t next = 0;

    // The option's value if `arguments[next - 1]` is that option, or an error text.
    std::optional<std::variant<std::string, UsageError>> valueOf(const ValueOption& option, std::string_view argument)
    {
        // The separate form takes the next argument whatever it looks like: in `--output --name`,
        // the folder is "--name".
        if (argument == option.longName || (!option.shortName.empty() && argument == option.shortName)) {
            if (next >= arguments.size())
                return UsageError{"falta el valor de " + std::string(option.longName)};
            return arguments[next++];
        }
        // The character after the long name must be '=', so `--outputs=x` is not taken for
        // --output. Only that first '=' is dropped: `--name=a=b` gives "a=b". `--name=` gives an
        // empty string, and judging it is left to the caller.
        if (argument.starts_with(option.longName) && argument.size() > option.longName.size() &&
            argument[option.longName.size()] == '=')
            return std::string(argument.substr(option.longName.size() + 1));
        // Everything after the two characters is the value: `-oicons` gives "icons", while
        // `-o=icons` gives "=icons".
        if (!option.shortName.empty() && argument.starts_with(option.shortName) &&
            argument.size() > option.shortName.size() && !argument.starts_with("--"))
            return std::string(argument.substr(option.shortName.size()));
        // Not this option: `next` has not moved, so the caller can try the same argument against
        // another one.
        return std::nullopt;
    }
};

// "icns,ico,hicolor" and any part of it, in any order; a format named twice counts once.
std::variant<ExportFormats, UsageError> parseFormats(std::string_view list)
{
    // All three are switched off explicitly, because a default ExportFormats has icns on and would
    // add it to every list.
    ExportFormats formats{false, false, false};
    std::size_t start = 0;
    while (true) {
        // With no comma left, find returns npos and min turns it into the list's length, so the
        // last piece runs to the end. For "icns,ico" the comma is at 4, then start is 5 and the
        // end is 8, which is the size and stops the loop.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view format = list.substr(start, comma - start);
        if (format == "icns")
            formats.icns = true;
        else if (format == "ico")
            formats.ico = true;
        else if (format == "hicolor")
            formats.hicolor = true;
        else
            return UsageError{"formato desconocido: «" + std::string(format) + "» (icns, ico o hicolor)"};
        if (comma == list.size())
            return formats;
        // After a trailing comma, start equals the size, which substr still accepts. The piece is
        // then empty and is refused as an unknown format, as an empty list is.
        start = comma + 1;
    }
}

// Joins the sides for an error message, with " o " before the last one: 16, 20 and 22 would read
// "16, 20 o 22".
std::string everySideText()
{
    std::string text;
    for (const std::uint32_t side : engine::kEverySide)
        text += (text.empty() ? "" : side == engine::kEverySide.back() ? " o " : ", ") + std::to_string(side);
    return text;
}

// "32=small32.png": a side some format holds, then the file. The formats are known only once
// every option is read, so whether they hold the side is asked later.
std::variant<std::pair<std::uint32_t, std::filesystem::path>, UsageError> parsePicture(std::string_view value)
{
    // The split is at the first '=', so a file name may contain others: "32=a=b.png" means side 32
    // and file "a=b.png".
    const std::size_t equals = value.find('=');
    if (equals == std::string_view::npos)
        return UsageError{"--picture espera TAMAÑO=ARCHIVO: «" + std::string(value) + "»"};
    const std::string_view sideText = value.substr(0, equals);
    const std::string_view file = value.substr(equals + 1);
    // Zero stands for no match. The text is compared with each side's decimal form instead of
    // being parsed, so "032", "+32" and "32px" are refused and no number can overflow.
    std::uint32_t side = 0;
    for (const std::uint32_t known : engine::kEverySide)
        if (sideText == std::to_string(known))
            side = known;
    if (side == 0)
        return UsageError{"tamaño desconocido en --picture: «" + std::string(sideText) + "» (" + everySideText() +
                          ")"};
    if (file.empty())
        return UsageError{"falta el archivo de --picture " + std::string(sideText)};
    return std::pair{side, std::filesystem::path(file)};
}

std::string formatsText(const ExportFormats& formats)
{
    std::string text;
    // The pair written out first fixes the element type for the braces after it. The order is
    // fixed too, so `-f hicolor,icns` is reported as "icns,hicolor".
    for (const auto& [on, name] :
         {std::pair{formats.icns, "icns"}, {formats.ico, "ico"}, {formats.hicolor, "hicolor"}})
        if (on)
            text += (text.empty() ? "" : ",") + std::string(name);
    return text;
}

}  // namespace

Command parseCommandLine(const std::vector<std::string>& arguments)
{
    // Help and version answer whatever else is given, as users of any command expect.
    for (const std::string& argument : arguments) {
        // After "--" everything is a file, so `-- --help` names a file called "--help".
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h")
            return ShowHelp{};
    }
    // A second pass, so that help wins even when --version stands before it.
    for (const std::string& argument : arguments) {
        if (argument == "--")
            break;
        if (argument == "--version")
            return ShowVersion{};
    }

    // The optionals tell an option not given from one given, which both the "twice" errors and the
    // rules after the loop depend on.
    std::optional<std::filesystem::path> output;
    std::optional<std::string> name;
    bool keepIconset = false;
    std::optional<ExportFormats> formats;
    engine::DrawnPictures drawn;
    std::vector<std::filesystem::path> files;

    Parser parser{arguments};
    bool optionsEnded = false;
    while (parser.next < arguments.size()) {
        const std::string& argument = arguments[parser.next++];
        // Files and options may be mixed in any order until "--". A lone "-" counts as an option
        // and ends up as an unknown one.
        if (optionsEnded || !argument.starts_with('-')) {
            files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // A plain switch, so repeating it is harmless. It must match exactly: `--keep-iconset=1`
        // falls through to the unknown option error.
        if (argument == kKeepIconset) {
            keepIconset = true;
            continue;
        }
        if (auto value = parser.valueOf(kOutput, argument)) {
            if (auto* error = std::get_if<UsageError>(&*value))
                return *error;
            const std::string& folder = std::get<std::string>(*value);
            if (output)
                return UsageError{"--output se ha dado dos veces"};
            if (folder.empty())
                return UsageError{"la carpeta de --output está vacía"};
            output = folder;
            continue;
        }
        if (auto value = parser.valueOf(kName, argument)) {
            if (auto* error = std::get_if<UsageError>(&*value))
                return *error;
            if (name)
                return UsageError{"--name se ha dado dos veces"};
            name = std::get<std::string>(*value);
            continue;
        }
        if (auto value = parser.valueOf(kFormat, argument)) {
            if (auto* error = std::get_if<UsageError>(&*value))
                return *error;
            // A second list is refused, not merged with the first; several formats go in one list.
            if (formats)
                return UsageError{"--format se ha dado dos veces"};
            auto parsed = parseFormats(std::get<std::string>(*value));
            if (auto* error = std::get_if<UsageError>(&parsed))
                return *error;
            formats = std::get<ExportFormats>(parsed);
            continue;
        }
        if (auto value = parser.valueOf(kPicture, argument)) {
            if (auto* error = std::get_if<UsageError>(&*value))
                return *error;
            auto parsed = parsePicture(std::get<std::string>(*value));
            if (auto* error = std::get_if<UsageError>(&parsed))
                return *error;
            auto [side, file] = std::get<std::pair<std::uint32_t, std::filesystem::path>>(std::move(parsed));
            // emplace leaves an existing entry alone and reports false, which is how a side given
            // twice is noticed.
            if (!drawn.emplace(side, std::move(file)).second)
                return UsageError{"--picture " + std::to_string(side) + " se ha dado dos veces"};
            continue;
        }
        return UsageError{"opción desconocida: «" + argument + "»"};
    }

    // Without --output the windows open, and options that only shape an export are refused instead
    // of being silently ignored. An empty file list is valid on this path only.
    if (!output) {
        if (name || keepIconset || formats || !drawn.empty())
            return UsageError{"--name, --format, --keep-iconset y --picture solo valen con --output"};
        return OpenWindows{std::move(files)};
    }
    if (files.empty())
        return UsageError{"falta la imagen: ARCHIVO.png"};
    // One name for several pictures would make every icon over the previous one.
    if (name && files.size() > 1)
        return UsageError{"--name solo vale con una imagen"};
    // The kept folder is the .icns's own; without one there is nothing to keep.
    if (keepIconset && formats && !formats->icns)
        return UsageError{"--keep-iconset solo vale con el formato icns"};
    // The default is settled before the sides are checked, so without --format each drawn side is
    // held against icns alone.
    const ExportFormats chosen = formats.value_or(ExportFormats{});
    for (const auto& [side, file] : drawn)
        if (!engine::formatsHoldSide({chosen.icns, chosen.ico, chosen.hicolor}, side))
            return UsageError{"ningún formato elegido (" + formatsText(chosen) + ") tiene el tamaño " +
                              std::to_string(side) + " de --picture"};
    // The values follow the order of ExportIcons' fields. An absent name stays absent, which lets
    // exportIcons take each picture's own base name.
    return ExportIcons{std::move(*output), std::move(name), keepIconset, std::move(files), chosen, std::move(drawn)};
}

// main prints this straight after a usage error, and helpText begins with it, so a change here
// shows in both.
std::string usageText()
{
    return "Uso: glyphmill [ARCHIVO.png…]\n"
           "     glyphmill --output CARPETA [--name NOMBRE] [--format FORMATO[,FORMATO…]] [--keep-iconset]\n"
           "               [--picture TAMAÑO=DIBUJO.png…] ARCHIVO.png…\n";
}

// The sizes and exit statuses are written by hand. A change to engine::kEverySide or the kExit
// constants reaches the error texts or the program, but not this text, which has to be edited with
// it.
std::string helpText()
{
    return usageText() +
           "\n"
           "Convierte un PNG de 1024 × 1024 píxeles en un icono de aplicación de macOS (.icns) y, si se\n"
           "pide, de Windows (.ico) y del tema de iconos de Linux (hicolor).\n"
           "\n"
           "Sin --output abre una ventana por cada archivo, con su imagen ya cargada; sin archivos,\n"
           "una ventana vacía.\n"
           "Con --output crea los iconos sin ventana ni pantalla, uno por imagen y en el orden dado,\n"
           "y escribe la ruta de cada archivo creado, una por línea.\n"
           "\n"
           "  -o, --output CARPETA  carpeta de destino, que ya debe existir\n"
           "  -n, --name NOMBRE     nombre base del icono (con una sola imagen); si no se da,\n"
           "                        el nombre del archivo sin su extensión\n"
           "  -f, --format LISTA    qué crear, separado por comas (icns si no se da):\n"
           "                          icns     NOMBRE.icns, el icono de macOS\n"
           "                          ico      NOMBRE.ico, el icono de Windows: 16, 20, 24, 32, 40, 48,\n"
           "                                   64, 96, 128 y 256 píxeles\n"
           "                          hicolor  hicolor/<N>x<N>/apps/NOMBRE.png, el tema de iconos de\n"
           "                                   Linux: 16, 22, 24, 32, 48, 64, 128, 256 y 512 píxeles\n"
           "      --keep-iconset    guarda también la carpeta NOMBRE.iconset junto al icono (con icns)\n"
           "      --picture TAMAÑO=DIBUJO.png\n"
           "                        usa el PNG DIBUJO.png, de TAMAÑO×TAMAÑO píxeles, tal cual para cada\n"
           "                        tamaño de TAMAÑO píxeles de los formatos elegidos, en vez de reducir\n"
           "                        la imagen; se puede repetir con otros tamaños: 16, 20, 22, 24, 32,\n"
           "                        40, 48, 64, 96, 128, 256, 512 o 1024, según los formatos\n"
           "  -h, --help            muestra esta ayuda\n"
           "      --version         muestra la versión\n"
           "\n"
           "Ejemplos:\n"
           "  glyphmill -o iconos logo.png                     # iconos/logo.icns\n"
           "  glyphmill -o iconos -f ico logo.png              # iconos/logo.ico\n"
           "  glyphmill -o share/icons -f hicolor logo.png     # share/icons/hicolor/16x16/apps/logo.png…\n"
           "  glyphmill -o iconos -f icns,ico,hicolor logo.png # los tres\n"
           "  glyphmill -o iconos --picture 16=logo16.png --picture 32=logo32.png logo.png\n"
           "                                                   # 16 y 32 píxeles dibujados a mano\n"
           "\n"
           "Estado de salida: 0 si se han creado todos los iconos, 1 si ha fallado alguna imagen,\n"
           "2 si los argumentos no son válidos.\n";
}

std::string versionText()
{
    return std::string("glyphmill ") + GLYPHMILL_VERSION + "\n";
}

}  // namespace glyphmill::app
