#include "engine/texts.hpp"

#include <csignal>

namespace glyphmill::engine {

const std::string_view kUnknownErrorText = "Error desconocido.";
const std::string_view kInvalidImageText = "El archivo seleccionado no es una imagen PNG válida.";
const std::string_view kOutputNotCreatedText = "El archivo ICNS no se creó correctamente.";

std::string invalidSizeText(std::int64_t width, std::int64_t height)
{
    return "La imagen mide " + std::to_string(width) + "×" + std::to_string(height) +
           " píxeles.\n\nDebe medir exactamente 1024×1024 píxeles.";
}

namespace {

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

std::string drawingWrongSizeText(const std::string& file, std::uint32_t side, std::int64_t width, std::int64_t height)
{
    return "El dibujo «" + file + "» mide " + sideText(width, height) + " píxeles.\n\nPara el tamaño de " +
           sideText(side, side) + " píxeles debe medir exactamente " + sideText(side, side) + " píxeles.";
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
    for (const Known& known : kKnown)
        if (known.number == signalNumber)
            return "El programa ha terminado por la señal " + std::string(known.name) + " (" +
                   std::string(known.meaning) + ").";
    return "El programa ha terminado por la señal " + std::to_string(signalNumber) + ".";
}

}  // namespace glyphmill::engine
