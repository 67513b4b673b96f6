#pragma once

#include <QLayout>
#include <QList>

namespace glyphmill::window::views {

// Lays its items out left to right in rows as wide as it is given, starting a new row where the
// next item would not fit, each row's items aligned on their top edges. Its height follows its
// width, so a narrower room gives more rows and never a horizontal scroll.
class FlowLayout : public QLayout {
public:
    FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // The narrowest width at most `room` wide that takes no more rows than `room` does.
    int narrowestWidthWithRowsOf(int room) const;

private:
    // Places the items in `rect` (only measures when `place` is false); returns the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int horizontalSpacing_;
    int verticalSpacing_;
};

}  // namespace glyphmill::window::views
