#pragma once

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QString>

#include <vector>

class QPushButton;

namespace glyphmill::window::views {

// One picture of a made icon: its size in points, its pixels per point (1, or 2 for @2x) and
// its pixels.
struct SheetPicture {
    int points = 0;
    int scale = 1;
    QImage image;
};

// What the sizes sheet shows: the icon's pictures as read back from its file, or, where they
// could not be read, the text that says why.
struct SizesSheetContent {
    QString fileName;
    std::vector<SheetPicture> pictures;
    QString problem;
};

// A picture drawn at its true pixels, `magnification` device pixels for each of its own
// (nearest neighbour, so single pixels can be judged), on a fixed background. For assistive
// technology it is an image named by its size.
class TruePixelsImage : public QLabel {
    Q_OBJECT

public:
    TruePixelsImage(QImage image, int magnification, const QColor& background, QWidget* parent = nullptr);

    static constexpr int padding = 12;

    // The picture as read from the icon, before any magnification.
    const QImage& image() const { return image_; }
    int magnification() const { return magnification_; }
    QColor background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The pixmap and size for the screen's pixel density.
    void fitToDensity();

    QImage image_;
    int magnification_;
    QColor background_;
    qreal fittedRatio_ = 0;
};

// The window-modal sheet of a made icon's sizes: each picture at its true pixel size on a light
// and on a dark background side by side, smallest first, after the 16 and 32 pixel ones
// magnified 8×. "Aceptar", Return or Escape closes it.
class SizesSheet : public QDialog {
    Q_OBJECT

public:
    SizesSheet(const SizesSheetContent& content, QWidget* window);

    // Opens the sheet over `window` and returns at once; it deletes itself once closed.
    static SizesSheet* openOver(QWidget* window, const SizesSheetContent& content);

    static constexpr int magnification = 8;
    static inline const QColor lightBackground{0xff, 0xff, 0xff};
    static inline const QColor darkBackground{0x1e, 0x1e, 0x1e};

    // Every picture shown, top to bottom and light before dark.
    QList<TruePixelsImage*> images() const;
    QPushButton* closeButton() const { return close_; }

private:
    QPushButton* close_;
};

}  // namespace glyphmill::window::views
