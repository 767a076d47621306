// Caption pictures for the bitmap buttons, and a look at a row of buttons in
// every state made from them.

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <cstdlib>

#include "controls/widgets/button_qz.h"
#include "controls/widgets/caption_bitmap.h"
#include "tests/support/qt_app.h"

namespace {

class CaptionBitmapTest : public ::testing::Test {
protected:
    QApplication* app = kdw::test::EnsureQApplication();
};

int CountColour(const QImage& img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

}  // namespace

TEST_F(CaptionBitmapTest, PlateWithTransparentCornersAndVisibleText) {
    for (auto tone : {kdw::CaptionTone::Dark, kdw::CaptionTone::Orange, kdw::CaptionTone::LightBlue,
                      kdw::CaptionTone::DarkBlue, kdw::CaptionTone::Light}) {
        for (QSize size : {QSize(90, 32), QSize(70, 70), QSize(45, 19)}) {
            const QImage img = kdw::CaptionBitmap("READ", size, tone);
            ASSERT_EQ(img.size(), size);
            EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0u);                       // corner: transparent
            EXPECT_EQ(img.pixel(size.width() - 1, size.height() - 1) & 0xFFFFFF, 0u);
            const QRgb plate = img.pixel(4, size.height() / 2);
            EXPECT_NE(plate & 0xFFFFFF, 0u);
            // Inside the plate nothing is pure black, and the caption differs from the plate.
            int black = 0;
            const int in = qMin(size.width(), size.height()) / 5 + 2;  // clear of the rounded corners
            for (int y = 3; y < size.height() - 3; ++y)
                for (int x = in; x < size.width() - in; ++x) black += (img.pixel(x, y) & 0xFFFFFF) == 0;
            EXPECT_EQ(black, 0);
            EXPECT_LT(CountColour(img, plate), size.width() * size.height());
            EXPECT_GT(size.width() * size.height() - CountColour(img, plate), 20) << "the caption is drawn";
        }
    }
    EXPECT_TRUE(kdw::CaptionBitmap("X", QSize(3, 10), kdw::CaptionTone::Dark).isNull());
    EXPECT_TRUE(kdw::CaptionBitmap("X", QSize(100000, 10), kdw::CaptionTone::Dark).isNull());
    // A null picture is not readable for the button.
    CButtonQZ b;
    EXPECT_EQ(b.SetBitmaps(kdw::CaptionBitmap("X", QSize(0, 0), kdw::CaptionTone::Dark), nullptr), 1);
}

// The buttons of a page row in each state, as the operator sees them: the
// hover and pressed ones show the orange picture, the others the dark one.
TEST_F(CaptionBitmapTest, ButtonRowInEveryState) {
    QWidget row;
    row.setAutoFillBackground(true);
    QPalette pal = row.palette();
    pal.setColor(QPalette::Window, Qt::white);
    row.setPalette(pal);
    auto* layout = new QHBoxLayout(&row);
    const char* names[] = {"normal", "hover", "pressed", "focused", "disabled", "white"};
    CButtonQZ* buttons[6];
    for (int k = 0; k < 6; ++k) {
        buttons[k] = new CButtonQZ(&row);
        buttons[k]->setFixedSize(96, 38);
        layout->addWidget(buttons[k]);
        ASSERT_EQ(buttons[k]->SetBitmaps(kdw::CaptionBitmap("READ", QSize(90, 32), kdw::CaptionTone::Orange),
                                         kdw::CaptionBitmap("READ", QSize(90, 32), kdw::CaptionTone::Dark)),
                  0);
        buttons[k]->setObjectName(names[k]);
    }
    for (int k : {0, 1, 2, 3, 4}) buttons[k]->SetColour(CButtonQZ::BackFocus, QColor(200, 220, 255));
    for (int s : {0, 2, 4}) buttons[5]->SetColour(s, Qt::white);
    row.show();
    QApplication::setActiveWindow(&row);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 15), QPointF(40, 15), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(buttons[1], &move);
    buttons[2]->setDown(true);
    buttons[4]->setEnabled(false);  // moves the focus on, so before focusing the fourth
    buttons[3]->setFocus();
    QApplication::processEvents();

    const QImage shot = row.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("KDW_SCREENSHOT_DIR")) {
        shot.scaled(shot.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(QString(dir) + "/buttons.png");
    }
    // The middle of the picture's left edge: orange plate for hover and
    // pressed, dark plate otherwise (disabled: embossed, no plate colour).
    const QRgb orange = kdw::CaptionBitmap("READ", QSize(90, 32), kdw::CaptionTone::Orange).pixel(4, 16);
    const QRgb dark = kdw::CaptionBitmap("READ", QSize(90, 32), kdw::CaptionTone::Dark).pixel(4, 16);
    auto plateOf = [&](int k) {
        const QPoint at = buttons[k]->mapTo(&row, QPoint(3 + 4, 3 + 16) + (k == 2 ? QPoint(1, 1) : QPoint()));
        return shot.pixel(at) & 0xFFFFFF;
    };
    EXPECT_EQ(plateOf(0), dark & 0xFFFFFF);
    EXPECT_EQ(plateOf(1), orange & 0xFFFFFF);
    EXPECT_EQ(plateOf(2), orange & 0xFFFFFF);
    EXPECT_EQ(plateOf(3), dark & 0xFFFFFF);
    EXPECT_NE(plateOf(4), dark & 0xFFFFFF);
    EXPECT_EQ(plateOf(5), dark & 0xFFFFFF);
    // Outside the picture: the focused button shows colour 4, the white one white.
    EXPECT_EQ(shot.pixel(buttons[3]->mapTo(&row, QPoint(1, 1))) & 0xFFFFFF, QColor(200, 220, 255).rgb() & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(buttons[5]->mapTo(&row, QPoint(1, 1))) & 0xFFFFFF, 0xFFFFFFu);
}
