#include "window/state/window_state.hpp"

#include <QThread>

namespace glyphmill::window::state {

std::shared_ptr<WindowState> WindowState::create()
{
    // A job or drop completion may drop the last reference on its own thread; the object is
    // then deleted on the thread it lives in.
    return std::shared_ptr<WindowState>(new WindowState, [](WindowState* state) {
        if (state->thread() == QThread::currentThread())
            delete state;
        else
            state->deleteLater();
    });
}

namespace {
// Assigns and reports whether anything changed, so equal writes stay silent.
template <typename T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}
}  // namespace

void WindowState::setSelectedURL(std::optional<desktop::FilePath> value)
{
    if (assign(selectedURL_, std::move(value)))
        emit selectedURLChanged();
}

void WindowState::setPreviewImage(PreviewPicture value)
{
    if (assign(previewImage_, std::move(value)))
        emit previewImageChanged();
}

void WindowState::setOutputName(const QString& value)
{
    if (assign(outputName_, value))
        emit outputNameChanged();
}

void WindowState::setKeepIconset(bool value)
{
    if (assign(keepIconset_, value))
        emit keepIconsetChanged();
}

void WindowState::setIsDropTargeted(bool value)
{
    if (assign(isDropTargeted_, value))
        emit isDropTargetedChanged();
}

void WindowState::setIsGenerating(bool value)
{
    if (assign(isGenerating_, value))
        emit isGeneratingChanged();
}

void WindowState::setStatusMessage(const QString& value)
{
    if (assign(statusMessage_, value))
        emit statusMessageChanged();
}

void WindowState::setErrorMessage(std::optional<QString> value)
{
    if (assign(errorMessage_, std::move(value)))
        emit errorMessageChanged();
}

void WindowState::setGeneratedICNSURL(std::optional<desktop::FilePath> value)
{
    if (assign(generatedICNSURL_, std::move(value)))
        emit generatedICNSURLChanged();
}

}  // namespace glyphmill::window::state
