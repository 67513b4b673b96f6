#pragma once

#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QString>

#include <vector>

class QPushButton;
class QScrollArea;

namespace glyphmill::window::views {

// One picture of a made icon: its size in points, its pixels per point (1, or 2 for @2x), its
// pixels, and whether it is a picture drawn by hand rather than resized from the source.
struct SheetPicture {
    int points = 0;
    int scale = 1;
    QImage image;
    bool drawn = false;

    int pixels() const { return points * scale; }
};

// What the sizes sheet shows: the icon's pictures as read back from its file, or, where they
// could not be read, the text that says why.
struct SizesSheetContent {
    QString fileName;
    std::vector<SheetPicture> pictures;
    QString problem;
};

// A picture drawn `shownSide` device pixels a side on a background: at its true pixels, or
// magnified by a whole factor with nearest neighbour so single pixels can be judged, or reduced
// (smoothed) where its true pixels would not fit.
class TruePixelsImage : public QLabel {
    Q_OBJECT

public:
    TruePixelsImage(QImage image, int shownSide, const QColor& background, QWidget* parent = nullptr);

    static constexpr int padding = 6;

    // The picture as read from the icon, before any magnification.
    const QImage& image() const { return image_; }
    int shownSide() const { return shownSide_; }
    // Device pixels for each of the picture's own on each side; 0 where it is reduced.
    int magnification() const { return shownSide_ >= image_.width() ? shownSide_ / image_.width() : 0; }
    QColor background() const { return background_; }
    void setBackground(const QColor& background);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The pixmap and size for the screen's pixel density.
    void fitToDensity();

    QImage image_;
    int shownSide_;
    QColor background_;
    qreal fittedRatio_ = 0;
};

// One entry of the icon: its pictures (the 16 and 32 pixel ones also magnified) over its caption.
// A Tab stop that assistive technology reads as one image named by its size.
class SizeTile : public QFrame {
    Q_OBJECT

public:
    SizeTile(const SheetPicture& entry, const QColor& background, QWidget* parent = nullptr);

    const SheetPicture& entry() const { return entry_; }
    QList<TruePixelsImage*> images() const;
    void setBackground(const QColor& background, bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void describe(bool dark);

    SheetPicture entry_;
};

// The window-modal sheet of a made icon's sizes, all in view at once on a common screen: every
// entry in its tile, smallest first, up to 256 pixels at its true pixels (the 16 and 32 pixel
// ones also magnified 8×), the 512 and 1024 pixel ones reduced, as their captions say; on a
// light or, with "Fondo oscuro", a dark background. Where the screen is too narrow the tiles
// wrap into more rows, which scroll up and down, never sideways. "Aceptar", Return or Escape
// closes it.
class SizesSheet : public QDialog {
    Q_OBJECT

public:
    SizesSheet(const SizesSheetContent& content, QWidget* window);

    // Opens the sheet over `window` and returns at once; it deletes itself once closed.
    static SizesSheet* openOver(QWidget* window, const SizesSheetContent& content);

    static constexpr int magnification = 8;
    // The side, in device pixels, the entries larger than 256 pixels are shown reduced to.
    static constexpr int reducedSide = 128;
    static constexpr int largestTrueSide = 256;
    static inline const QColor lightBackground{0xff, 0xff, 0xff};
    static inline const QColor darkBackground{0x1e, 0x1e, 0x1e};

    // Every picture shown, in the tiles' order.
    QList<TruePixelsImage*> images() const;
    QList<SizeTile*> tiles() const { return tiles_; }
    QPushButton* closeButton() const { return close_; }
    QCheckBox* darkSwitch() const { return dark_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Puts the sheet's middle over its window's, moved only as far as keeps it on the screen.
    void centreOverWindow();

    QList<SizeTile*> tiles_;
    QPushButton* close_ = nullptr;
    QCheckBox* dark_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace glyphmill::window::views
