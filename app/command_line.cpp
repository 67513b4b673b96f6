#include "app/command_line.hpp"

#include <string_view>

namespace glyphmill::app {
namespace {

// An option that takes a value, in its long, `--long=VALUE`, short and `-sVALUE` forms.
struct ValueOption {
    std::string_view longName;
    std::string_view shortName;
};
constexpr ValueOption kOutput{"--output", "-o"};
constexpr ValueOption kName{"--name", "-n"};
constexpr std::string_view kKeepIconset = "--keep-iconset";

struct Parser {
    const std::vector<std::string>& arguments;
    std::size_t next = 0;

    // The option's value if `arguments[next - 1]` is that option, or an error text.
    std::optional<std::variant<std::string, UsageError>> valueOf(const ValueOption& option, std::string_view argument)
    {
        if (argument == option.longName || argument == option.shortName) {
            if (next >= arguments.size())
                return UsageError{"falta el valor de " + std::string(option.longName)};
            return arguments[next++];
        }
        if (argument.starts_with(option.longName) && argument.size() > option.longName.size() &&
            argument[option.longName.size()] == '=')
            return std::string(argument.substr(option.longName.size() + 1));
        if (argument.starts_with(option.shortName) && argument.size() > option.shortName.size() &&
            !argument.starts_with("--"))
            return std::string(argument.substr(option.shortName.size()));
        return std::nullopt;
    }
};

}  // namespace

Command parseCommandLine(const std::vector<std::string>& arguments)
{
    // Help and version answer whatever else is given, as users of any command expect.
    for (const std::string& argument : arguments) {
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h")
            return ShowHelp{};
    }
    for (const std::string& argument : arguments) {
        if (argument == "--")
            break;
        if (argument == "--version")
            return ShowVersion{};
    }

    std::optional<std::filesystem::path> output;
    std::optional<std::string> name;
    bool keepIconset = false;
    std::vector<std::filesystem::path> files;

    Parser parser{arguments};
    bool optionsEnded = false;
    while (parser.next < arguments.size()) {
        const std::string& argument = arguments[parser.next++];
        if (optionsEnded || !argument.starts_with('-')) {
            files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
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
        return UsageError{"opción desconocida: «" + argument + "»"};
    }

    if (!output) {
        if (name || keepIconset)
            return UsageError{"--name y --keep-iconset solo valen con --output"};
        return OpenWindows{std::move(files)};
    }
    if (files.empty())
        return UsageError{"falta la imagen: ARCHIVO.png"};
    // One name for several pictures would make every icon over the previous one.
    if (name && files.size() > 1)
        return UsageError{"--name solo vale con una imagen"};
    return ExportIcons{std::move(*output), std::move(name), keepIconset, std::move(files)};
}

std::string usageText()
{
    return "Uso: glyphmill [ARCHIVO.png…]\n"
           "     glyphmill --output CARPETA [--name NOMBRE] [--keep-iconset] ARCHIVO.png…\n";
}

std::string helpText()
{
    return usageText() +
           "\n"
           "Convierte un PNG de 1024 × 1024 píxeles en un icono de aplicación de macOS (.icns).\n"
           "\n"
           "Sin --output abre una ventana por cada archivo, con su imagen ya cargada; sin archivos,\n"
           "una ventana vacía.\n"
           "Con --output crea los iconos sin ventana ni pantalla, uno por imagen y en el orden dado,\n"
           "y escribe la ruta de cada archivo creado, una por línea.\n"
           "\n"
           "  -o, --output CARPETA  carpeta de destino, que ya debe existir\n"
           "  -n, --name NOMBRE     nombre base del icono (con una sola imagen); si no se da,\n"
           "                        el nombre del archivo sin su extensión\n"
           "      --keep-iconset    guarda también la carpeta NOMBRE.iconset junto al icono\n"
           "  -h, --help            muestra esta ayuda\n"
           "      --version         muestra la versión\n"
           "\n"
           "Estado de salida: 0 si se han creado todos los iconos, 1 si ha fallado alguna imagen,\n"
           "2 si los argumentos no son válidos.\n";
}

std::string versionText()
{
    return std::string("glyphmill ") + GLYPHMILL_VERSION + "\n";
}

}  // namespace glyphmill::app
