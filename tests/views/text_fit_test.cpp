// Every text of the window fits the room it is given at the desktop's usual application fonts,
// in the smallest window; only the picture's file name may be shortened. Run once at the
// display's own scale and once more at 2× (see CMakeLists.txt).
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <string>

#include "tests/views/view_fixtures.hpp"
#include "tests/window/content_view_fixture.hpp"
#include "window/content_view.hpp"
#include "window/views/elided_label.hpp"
#include "window/views/symbol_buttons.hpp"
#include "window/views/wrapping_label.hpp"

namespace glyphmill::testing {
namespace {

struct Fit {
    std::string what;
    int needed;
    int given;
};

// The room a button's style leaves for its label, and what the label takes.
Fit buttonFit(const QPushButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.features = QStyleOptionButton::None;
    const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const QString title = button.text().isEmpty() ? button.accessibleName() : button.text();
    return {title.toStdString(),
            window::views::symbolLabelWidth(button.fontMetrics(), button.icon(), button.iconSize(), title),
            contents.width()};
}

Fit checkBoxFit(const QCheckBox& box)
{
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect contents = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    return {box.text().toStdString(), box.fontMetrics().horizontalAdvance(box.text()), contents.width()};
}

Fit labelFit(const QLabel& label)
{
    return {label.text().toStdString(), label.fontMetrics().horizontalAdvance(label.text()),
            label.contentsRect().width()};
}

class TextFitTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        previous_ = QApplication::font();
        QFont font = previous_;
        font.setPointSize(GetParam());
        QApplication::setFont(font);
    }
    void TearDown() override { QApplication::setFont(previous_); }

private:
    QFont previous_;
};

TEST_P(TextFitTest, EveryLabelHasTheWidthItNeeds)
{
    for (const char* look : {"empty", "done"}) {
        SCOPED_TRACE(look);
        ShownContent content(QSize(window::ContentView::minimumWidth, window::ContentView::minimumHeight));
        applyLook(content.state(), look);
        content.settle();
        int checked = 0;
        for (const QWidget* widget : content.view->findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            Fit fit;
            if (const auto* button = qobject_cast<const QPushButton*>(widget))
                fit = buttonFit(*button);
            else if (const auto* box = qobject_cast<const QCheckBox*>(widget))
                fit = checkBoxFit(*box);
            else if (const auto* label = qobject_cast<const QLabel*>(widget);
                     label && !dynamic_cast<const window::views::WrappingLabel*>(label) && !label->text().isEmpty())
                fit = labelFit(*label);  // the wrapping status line is checked by height elsewhere
            else
                continue;  // the file name is elided by design, the field scrolls
            ++checked;
            EXPECT_LE(fit.needed, fit.given)
                << fit.what << " at " << GetParam() << " pt, scale " << widget->devicePixelRatioF();
        }
        EXPECT_GE(checked, 7) << "labels, subtitle, title, buttons and check box were all measured";
    }
}

INSTANTIATE_TEST_SUITE_P(DesktopFonts, TextFitTest, ::testing::Values(9, 10, 11, 14),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "pt"; });

}  // namespace
}  // namespace glyphmill::testing
