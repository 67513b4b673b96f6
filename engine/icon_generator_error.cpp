/*
 * Builds each error value together with its user-facing text. A factory wraps its case in the
 * variant, and the private constructor visits it once and stores the string, so what() only hands
 * out a pointer.
 */
#include "engine/icon_generator_error.hpp"

#include <utility>

#include "engine/texts.hpp"

namespace glyphmill::engine {
namespace {

// Needs an overload for each alternative of Case, or std::visit does not compile.
struct Describe {
    std::string operator()(const IconGeneratorError::InvalidSize& e) const
    {
        return invalidSizeText(e.width, e.height);
    }
    std::string operator()(const IconGeneratorError::CommandFailed& e) const
    {
        return commandFailedText(e.command, e.message);
    }
    std::string operator()(const IconGeneratorError::InvalidImage&) const { return std::string(kInvalidImageText); }
    std::string operator()(const IconGeneratorError::OutputNotCreated&) const
    {
        return std::string(kOutputNotCreatedText);
    }
};

}  // namespace

// The visit must read value_, since value is already moved from; this works because value_ is
// declared, and so initialised, before description_.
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

}  // namespace glyphmill::engine
