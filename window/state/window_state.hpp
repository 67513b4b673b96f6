#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/image/picture.hpp"

namespace glyphmill::window::state {

using FileURL = std::filesystem::path;  // an absolute file-system path
using PreviewPicture = std::shared_ptr<const image::Picture>;

// Everything one window remembers between two user actions. Shared by reference (shared_ptr)
// by the window's views, its actions and every job or drop completion it starts, so work that
// outlives the window writes into a state nobody shows any more. Read and written on the GUI
// thread only; every write that changes a field emits that field's signal, then changed().
class WindowState : public QObject {
    Q_OBJECT

public:
    static std::shared_ptr<WindowState> create();

    static inline const QString initialOutputName = QStringLiteral("AppIcon");
    static inline const QString initialStatusMessage =
        QString::fromUtf8("Arrastra aquí una imagen PNG de 1024×1024 píxeles.");

    const std::optional<FileURL>& selectedURL() const { return selectedURL_; }
    const PreviewPicture& previewImage() const { return previewImage_; }
    const QString& outputName() const { return outputName_; }
    bool keepIconset() const { return keepIconset_; }
    bool isDropTargeted() const { return isDropTargeted_; }
    bool isGenerating() const { return isGenerating_; }
    const QString& statusMessage() const { return statusMessage_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<FileURL>& generatedICNSURL() const { return generatedICNSURL_; }

    void setSelectedURL(std::optional<FileURL> value);
    void setPreviewImage(PreviewPicture value);
    void setOutputName(const QString& value);
    void setKeepIconset(bool value);
    void setIsDropTargeted(bool value);
    void setIsGenerating(bool value);
    void setStatusMessage(const QString& value);
    void setErrorMessage(std::optional<QString> value);
    void setGeneratedICNSURL(std::optional<FileURL> value);

    // The alert's two-way presence accessor: writing false clears errorMessage, true does nothing.
    bool isAlertPresented() const { return errorMessage_.has_value(); }
    void setAlertPresented(bool presented);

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
    // After any field's own signal.
    void changed();

private:
    WindowState() = default;

    std::optional<FileURL> selectedURL_;
    PreviewPicture previewImage_;
    QString outputName_ = initialOutputName;
    bool keepIconset_ = true;
    bool isDropTargeted_ = false;
    bool isGenerating_ = false;
    QString statusMessage_ = initialStatusMessage;
    std::optional<QString> errorMessage_;
    std::optional<FileURL> generatedICNSURL_;
};

}  // namespace glyphmill::window::state
