/*
 * Turns each engine failure into an exception that carries both its data and its finished text.
 * The named factories wrap their arguments in a variant case, and the private constructor picks
 * the wording by visiting that case once, so reading the description later builds nothing.
 */
#include "engine/icon_generator_error.hpp"

#include <utility>

#include "engine/texts.hpp"

namespace glyphmill::engine {
namespace {

// Has one overload per case and no catch-all, so a case added to the variant does not compile
// until it gets a text here.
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
    std::string operator()(const IconGeneratorError::DrawingRefused& e) const
    {
        // Width alone decides: side 32 with 0 × 0 gives the invalid text, 30 × 32 the wrong-size
        // one.
        return e.width == 0 ? drawingInvalidText(e.file, e.side)
                            : drawingWrongSizeText(e.file, e.side, e.width, e.height);
    }
};

}  // namespace

// The visit reads the member, not the moved-from parameter, which relies on value_ being declared
// before description_.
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

IconGeneratorError IconGeneratorError::drawingInvalid(std::string file, std::uint32_t side)
{
    // The zero width selects the invalid text in Describe.
    return IconGeneratorError(DrawingRefused{std::move(file), side, 0, 0});
}

IconGeneratorError IconGeneratorError::drawingWrongSize(std::string file, std::uint32_t side, std::int64_t width,
                                                        std::int64_t height)
{
    return IconGeneratorError(DrawingRefused{std::move(file), side, width, height});
}

}  // namespace glyphmill::engine
