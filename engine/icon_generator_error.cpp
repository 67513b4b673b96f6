#include "engine/icon_generator_error.hpp"

#include <utility>

namespace glyphmill {
namespace {

struct Describe {
    std::string operator()(const IconGeneratorError::InvalidSize& e) const
    {
        return "La imagen mide " + std::to_string(e.width) + "\u00D7" + std::to_string(e.height) +
               " p\u00EDxeles.\n\nDebe medir exactamente 1024\u00D71024 p\u00EDxeles.";
    }
    std::string operator()(const IconGeneratorError::CommandFailed& e) const
    {
        return "Ha fallado el comando " + e.command + ".\n\n" + e.message;
    }
    std::string operator()(const IconGeneratorError::InvalidImage&) const
    {
        return "El archivo seleccionado no es una imagen PNG v\u00E1lida.";
    }
    std::string operator()(const IconGeneratorError::OutputNotCreated&) const
    {
        return "El archivo ICNS no se cre\u00F3 correctamente.";
    }
};

}  // namespace

IconGeneratorError::IconGeneratorError(Case value)
    : value_(std::move(value)), description_(std::visit(Describe{}, value_))
{
}

IconGeneratorError IconGeneratorError::invalidSize(std::int64_t width, std::int64_t height)
{
    return IconGeneratorError(InvalidSize{width, height});
}

IconGeneratorError IconGeneratorError::commandFailed(std::string command, std::string message)
{
    return IconGeneratorError(CommandFailed{std::move(command), std::move(message)});
}

IconGeneratorError IconGeneratorError::invalidImage()
{
    return IconGeneratorError(InvalidImage{});
}

IconGeneratorError IconGeneratorError::outputNotCreated()
{
    return IconGeneratorError(OutputNotCreated{});
}

}  // namespace glyphmill
