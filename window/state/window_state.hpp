#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/desktop/path_text.hpp"
#include "platform/image/picture.hpp"
#include "window/texts.hpp"

namespace glyphmill::window::state {

using PreviewPicture = std::shared_ptr<const image::Picture>;

// Everything one window remembers between two user actions. Shared by reference (shared_ptr)
// by the window's views, its actions and every job or drop completion it starts, so work that
// outlives the window writes into a state nobody shows any more. Read and written on the GUI
// thread only; every write that changes a field emits that field's signal. The error alert is
// shown while errorMessage is present; dismissing it sets errorMessage absent.
class WindowState : public QObject {
    Q_OBJECT

public:
    static std::shared_ptr<WindowState> create();

    const std::optional<desktop::FilePath>& selectedURL() const { return selectedURL_; }
    const PreviewPicture& previewImage() const { return previewImage_; }
    const QString& outputName() const { return outputName_; }
    bool keepIconset() const { return keepIconset_; }
    bool isDropTargeted() const { return isDropTargeted_; }
    bool isGenerating() const { return isGenerating_; }
    const QString& statusMessage() const { return statusMessage_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<desktop::FilePath>& generatedICNSURL() const { return generatedICNSURL_; }

    void setSelectedURL(std::optional<desktop::FilePath> value);
    void setPreviewImage(PreviewPicture value);
    void setOutputName(const QString& value);
    void setKeepIconset(bool value);
    void setIsDropTargeted(bool value);
    void setIsGenerating(bool value);
    void setStatusMessage(const QString& value);
    void setErrorMessage(std::optional<QString> value);
    void setGeneratedICNSURL(std::optional<desktop::FilePath> value);

signals:
    void selectedURLChanged();
    void previewImageChanged();
    void outputNameChanged();
    void keepIconsetChanged();
    void isDropTargetedChanged();
    void isGeneratingChanged();
    void statusMessageChanged();
    void errorMessageChanged();
    void generatedICNSURLChanged();

private:
    WindowState() = default;

    std::optional<desktop::FilePath> selectedURL_;
    PreviewPicture previewImage_;
    QString outputName_ = texts::initialOutputName;
    bool keepIconset_ = true;
    bool isDropTargeted_ = false;
    bool isGenerating_ = false;
    QString statusMessage_ = texts::initialStatus;
    std::optional<QString> errorMessage_;
    std::optional<desktop::FilePath> generatedICNSURL_;
};

}  // namespace glyphmill::window::state
