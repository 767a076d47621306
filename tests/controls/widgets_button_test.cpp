// The owner-drawn bitmap button: pictures and their return codes, the look
// of each state (pixels on the offscreen platform), hover, clicks, focus and
// system colour changes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>
#include <cstdlib>

#include "controls/widgets/button_qz.h"
#include "tests/support/qt_app.h"

namespace {

constexpr QRgb kGreen = 0x00A000;
constexpr QRgb kYellow = 0xF0E000;
constexpr QRgb kCyan = 0x00C0C0;

// A 20 x 10 picture: the left half in `colour` with one white pixel at
// (5, 5), the right half black (transparent).
QImage Picture(QRgb colour) {
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) img.setPixel(x, y, 0xFF000000u | colour);
    img.setPixel(5, 5, 0xFFFFFFFFu);
    return img;
}

QRgb Light() { return QApplication::palette().color(QPalette::Active, QPalette::Light).rgb() & 0xFFFFFF; }
QRgb Dark() { return QApplication::palette().color(QPalette::Active, QPalette::Dark).rgb() & 0xFFFFFF; }

class ButtonTest : public ::testing::Test {
protected:
    ButtonTest() {
        button.setGeometry(0, 0, 60, 30);
        button.SetColour(CButtonQZ::BackHover, QColor::fromRgb(kYellow));
        button.SetColour(CButtonQZ::BackNormal, QColor::fromRgb(kGreen));
        button.SetColour(CButtonQZ::BackFocus, QColor::fromRgb(kCyan));
    }

    QImage Shot() { return button.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    static QRgb Px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

    void Send(QEvent::Type type, QPoint pos, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(pos), QPointF(button.mapToGlobal(pos)), b, held, Qt::NoModifier);
        QApplication::sendEvent(&button, &e);
    }
    void Move(QPoint pos, Qt::MouseButtons held = Qt::NoButton) { Send(QEvent::MouseMove, pos, Qt::NoButton, held); }
    void Leave() {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(&button, &e);
    }

    QApplication* app = kdw::test::EnsureQApplication();
    CButtonQZ button;
};

}  // namespace

TEST_F(ButtonTest, StartsWithTheSystemButtonColoursAndNoPicture) {
    CButtonQZ fresh;
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    const QColor text = QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(fresh.GetColour(k), k % 2 == 0 ? face : text) << k;
    EXPECT_FALSE(fresh.HasBitmap(0));
    EXPECT_FALSE(fresh.HasBitmap(1));
    EXPECT_TRUE(fresh.m_bIsFlat);
    EXPECT_TRUE(fresh.m_bDrawBorder);
    EXPECT_EQ(fresh.m_ptPressedOffset, QPoint(1, 1));
    EXPECT_FALSE(fresh.SetColour(6, Qt::red));
    EXPECT_FALSE(fresh.SetColour(-1, Qt::red));
}

TEST_F(ButtonTest, SetBitmapsReturnCodes) {
    struct Case {
        const char* what;
        CButtonQZ::Picture in;
        CButtonQZ::Picture out;
        int code;
        bool has0, has1;
    } cases[] = {
        {"both", Picture(0xFF0000), Picture(0x0000FF), 0, true, true},
        {"pressed only", Picture(0xFF0000), nullptr, 0, true, false},
        {"none", nullptr, Picture(0x0000FF), 0, false, false},
        {"grey copy", Picture(0xFF0000), CButtonQZ::AutoGrey, 0, true, true},
        {"darker copy", Picture(0xFF0000), CButtonQZ::AutoDarker, 0, true, true},
        {"unreadable pressed", QImage(), Picture(0x0000FF), 1, false, false},
        {"unreadable normal", Picture(0xFF0000), QImage(), 1, false, false},
        {"not a picture", Picture(0xFF0000), 7, 1, false, false},
        {"copy as pressed", CButtonQZ::AutoGrey, Picture(0x0000FF), 1, false, false},
        {"no mask", QImage(9000, 4, QImage::Format_Mono), nullptr, 2, false, false},
        {"no mask normal", Picture(0xFF0000), QImage(4, 9000, QImage::Format_Mono), 2, false, false},
    };
    for (const Case& c : cases) {
        button.SetBitmaps(Picture(0x00FF00), Picture(0x00FF00));  // something to free first
        EXPECT_EQ(button.SetBitmaps(c.in, c.out), c.code) << c.what;
        EXPECT_EQ(button.HasBitmap(0), c.has0) << c.what;
        EXPECT_EQ(button.HasBitmap(1), c.has1) << c.what;
    }
}

TEST_F(ButtonTest, GreyAndDarkerCopiesKeepTheTransparency) {
    ASSERT_EQ(button.SetBitmaps(Picture(0xFF0000), CButtonQZ::AutoGrey), 0);
    const QImage grey = button.Bitmap(1);
    const int g = qGray(qRgb(255, 0, 0));
    EXPECT_EQ(grey.pixel(2, 2) & 0xFFFFFF, qRgb(g, g, g) & 0xFFFFFF);
    EXPECT_EQ(grey.pixel(15, 2) & 0xFFFFFF, 0u);
    ASSERT_EQ(button.SetBitmaps(Picture(0xFF0000), CButtonQZ::AutoDarker), 0);
    EXPECT_EQ(button.Bitmap(1).pixel(2, 2) & 0xFFFFFF, 0xBF0000u);  // 25 % darker
    const QImage img = Shot();
    EXPECT_EQ(Px(img, 22, 12), 0xBF0000u);   // the normal look shows the darker copy
    EXPECT_EQ(Px(img, 35, 15), kGreen);      // its black half stays transparent
    // A dark pixel that turns black in the copy still shows as black.
    QImage nearBlack = Picture(0x010101);
    ASSERT_EQ(button.SetBitmaps(nearBlack, CButtonQZ::AutoDarker), 0);
    EXPECT_EQ(Px(Shot(), 22, 12), 0x000000u);
}

TEST_F(ButtonTest, IconsKeepTheirOwnTransparency) {
    QImage icon(20, 10, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) icon.setPixel(x, y, 0xFF000000u);  // opaque black
    ASSERT_EQ(button.SetIcons(icon, CButtonQZ::AutoGrey), 0);
    const QImage img = Shot();
    EXPECT_EQ(Px(img, 22, 12), 0x000000u);   // black is drawn on an icon
    EXPECT_EQ(Px(img, 35, 15), kGreen);      // its clear pixels are not
    EXPECT_EQ(button.SetIcons(QImage(), nullptr), 1);
    // Bitmaps with an alpha channel: black and clear pixels are both transparent.
    ASSERT_EQ(button.SetBitmaps(icon, nullptr), 0);
    EXPECT_EQ(Px(Shot(), 22, 12), kGreen);
}

TEST_F(ButtonTest, NormalLook) {
    ASSERT_EQ(button.SetBitmaps(Picture(0xFF0000), Picture(0x0000FF)), 0);
    EXPECT_EQ(button.ImageOrigin(false), QPoint(20, 10));
    const QImage img = Shot();
    EXPECT_EQ(Px(img, 0, 0), kGreen);        // no border
    EXPECT_EQ(Px(img, 59, 29), kGreen);
    EXPECT_EQ(Px(img, 20, 10), 0x0000FFu);   // the normal picture, centred
    EXPECT_EQ(Px(img, 29, 19), 0x0000FFu);
    EXPECT_EQ(Px(img, 19, 10), kGreen);
    EXPECT_EQ(Px(img, 25, 15), 0xFFFFFFu);   // white is drawn
    EXPECT_EQ(Px(img, 35, 15), kGreen);      // black is never drawn
    if (const char* dir = std::getenv("KDW_SCREENSHOT_DIR")) img.save(QString(dir) + "/button_normal.png");
}

TEST_F(ButtonTest, HoverLookAndTracking) {
    ASSERT_EQ(button.SetBitmaps(Picture(0xFF0000), Picture(0x0000FF)), 0);
    // Entering with the left button held does not start the hover.
    Move(QPoint(30, 15), Qt::LeftButton);
    EXPECT_FALSE(button.IsMouseOnButton());
    Move(QPoint(30, 15));
    ASSERT_TRUE(button.IsMouseOnButton());
    const QImage img = Shot();
    EXPECT_EQ(Px(img, 1, 1), kYellow);       // colour 0
    EXPECT_EQ(Px(img, 0, 0), Light());       // raised border
    EXPECT_EQ(Px(img, 0, 15), Light());
    EXPECT_EQ(Px(img, 59, 29), Dark());
    EXPECT_EQ(Px(img, 59, 0), Dark());
    EXPECT_EQ(Px(img, 30, 29), Dark());
    EXPECT_EQ(Px(img, 20, 10), 0xFF0000u);   // the hover picture
    EXPECT_EQ(Px(img, 35, 15), kYellow);
    if (const char* dir = std::getenv("KDW_SCREENSHOT_DIR")) img.save(QString(dir) + "/button_hover.png");
    // Once on the button, a held button keeps the hover.
    Move(QPoint(31, 15), Qt::LeftButton);
    EXPECT_TRUE(button.IsMouseOnButton());
    // Leaving repaints it normal.
    Leave();
    EXPECT_FALSE(button.IsMouseOnButton());
    EXPECT_EQ(Px(Shot(), 0, 0), kGreen);
    // A move outside the button (while it holds the mouse) cancels the hover too.
    Move(QPoint(30, 15));
    Move(QPoint(80, 15));
    EXPECT_FALSE(button.IsMouseOnButton());
    // Hiding cancels it.
    Move(QPoint(30, 15));
    button.show();
    button.hide();
    EXPECT_FALSE(button.IsMouseOnButton());
    // Losing the focus cancels it as well.
    Move(QPoint(30, 15));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&button, &out);
    EXPECT_FALSE(button.IsMouseOnButton());
}

TEST_F(ButtonTest, PressedLook) {
    ASSERT_EQ(button.SetBitmaps(Picture(0xFF0000), Picture(0x0000FF)), 0);
    button.setDown(true);
    const QImage img = Shot();
    EXPECT_EQ(Px(img, 1, 1), kYellow);       // colour 0 without hover
    EXPECT_EQ(Px(img, 0, 0), Dark());        // sunken border
    EXPECT_EQ(Px(img, 59, 29), Light());
    EXPECT_EQ(Px(img, 21, 11), 0xFF0000u);   // the hover picture moved by (1, 1)
    EXPECT_EQ(Px(img, 30, 20), 0xFF0000u);
    EXPECT_EQ(Px(img, 20, 10), kYellow);
    if (const char* dir = std::getenv("KDW_SCREENSHOT_DIR")) img.save(QString(dir) + "/button_pressed.png");
}

TEST_F(ButtonTest, DisabledLookIsEmbossed) {
    ASSERT_EQ(button.SetBitmaps(Picture(0xFF0000), Picture(0x0000FF)), 0);
    button.setEnabled(false);
    const QImage img = Shot();
    EXPECT_EQ(Px(img, 0, 0), kGreen);
    EXPECT_EQ(Px(img, 20, 10), Dark());      // the picture's pixels in the shadow colour
    EXPECT_EQ(Px(img, 29, 19), Dark());
    EXPECT_EQ(Px(img, 30, 15), Light());     // and in the highlight one down and right
    EXPECT_EQ(Px(img, 25, 20), Light());
    EXPECT_EQ(Px(img, 35, 15), kGreen);      // transparent pixels show the background
    EXPECT_EQ(Px(img, 20, 20), kGreen);
    if (const char* dir = std::getenv("KDW_SCREENSHOT_DIR")) img.save(QString(dir) + "/button_disabled.png");
    // Without the embossed look the picture is drawn as it is.
    button.m_bShowDisabledBitmap = false;
    EXPECT_EQ(Px(Shot(), 20, 10), 0x0000FFu);
}

TEST_F(ButtonTest, OnlyThePressedPictureShowsInEveryState) {
    ASSERT_EQ(button.SetBitmaps(Picture(0xFF0000), nullptr), 0);
    EXPECT_EQ(Px(Shot(), 20, 10), 0xFF0000u);
    Move(QPoint(30, 15));
    EXPECT_EQ(Px(Shot(), 20, 10), 0xFF0000u);
    Leave();
    button.setDown(true);
    EXPECT_EQ(Px(Shot(), 21, 11), 0xFF0000u);
}

TEST_F(ButtonTest, WithoutPictureOnlyBackgroundAndBorder) {
    ASSERT_EQ(button.SetBitmaps(QImage(), nullptr), 1);
    const QImage img = Shot();
    for (QPoint p : {QPoint(0, 0), QPoint(25, 15), QPoint(59, 29)}) EXPECT_EQ(Px(img, p.x(), p.y()), kGreen);
}

TEST_F(ButtonTest, BackgroundSlotByState) {
    struct Case {
        bool hover, pressed, focused;
        int slot;
    } cases[] = {
        {false, false, false, 2}, {true, false, false, 0}, {false, true, false, 0},
        {false, false, true, 4},  {true, false, true, 0},  {false, true, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CButtonQZ::BackgroundSlot(c.hover, c.pressed, c.focused), c.slot)
            << c.hover << c.pressed << c.focused;
    }
}

TEST_F(ButtonTest, FocusedLookAndFocusOnDisable) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* before = new QLineEdit(&page);
    auto* qz = new CButtonQZ(&page);
    auto* hidden = new QLineEdit(&page);
    auto* after = new QLineEdit(&page);
    for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(qz), static_cast<QWidget*>(hidden),
                       static_cast<QWidget*>(after)})
        layout->addWidget(w);
    hidden->hide();
    qz->SetColour(CButtonQZ::BackFocus, QColor::fromRgb(kCyan));
    qz->SetColour(CButtonQZ::BackNormal, QColor::fromRgb(kGreen));
    page.show();
    page.activateWindow();
    QApplication::setActiveWindow(&page);

    qz->setFocus();
    ASSERT_TRUE(qz->hasFocus());
    EXPECT_EQ(qz->grab().toImage().pixel(2, 2) & 0xFFFFFF, kCyan);  // colour 4
    if (const char* dir = std::getenv("KDW_SCREENSHOT_DIR")) qz->grab().save(QString(dir) + "/button_focus.png");
    // A click gives the button the focus.
    before->setFocus();
    const QPoint mid = qz->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(mid), QPointF(qz->mapToGlobal(mid)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(mid), QPointF(qz->mapToGlobal(mid)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(qz, &press);
    QApplication::sendEvent(qz, &release);
    EXPECT_EQ(page.focusWidget(), qz);

    // Disabling moves the focus to the next visible tab stop, whether or not
    // the button had it.
    before->setFocus();
    qz->setEnabled(false);
    EXPECT_EQ(page.focusWidget(), after);
    qz->setEnabled(true);
    qz->setFocus();
    qz->setEnabled(false);
    EXPECT_EQ(page.focusWidget(), after);

    // A button alone on its page hands the focus to the page.
    QWidget lonely;
    auto* only = new CButtonQZ(&lonely);
    lonely.show();
    only->setFocus();
    only->setEnabled(false);
    EXPECT_EQ(lonely.focusWidget(), &lonely);
}

// The keyboard focus shows as a dotted frame inside the edge that inverts
// what is under it: visible on the white background and on a dark picture
// alike; nothing of it without the focus.
TEST_F(ButtonTest, KeyboardFocusShowsADottedFrame) {
    QWidget page;
    auto* other = new QLineEdit(&page);
    auto* qz = new CButtonQZ(&page);
    other->setGeometry(0, 0, 60, 20);
    qz->setGeometry(0, 30, 80, 30);
    // Left half a dark picture, right half transparent (the white shows).
    QImage picture(80, 30, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) picture.setPixel(x, y, qRgb(40, 40, 40));
    ASSERT_EQ(qz->SetBitmaps(picture), CButtonQZ::BitmapOk);
    for (int slot : {CButtonQZ::BackHover, CButtonQZ::BackNormal, CButtonQZ::BackFocus})
        qz->SetColour(slot, Qt::white);
    page.show();
    QApplication::setActiveWindow(&page);
    const QRect frame = CButtonQZ::FocusRect(qz->rect());
    EXPECT_EQ(frame, QRect(3, 3, 74, 24));
    auto shot = [&] { return qz->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    other->setFocus();
    const QImage plain = shot();
    qz->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(qz->hasFocus());
    const QImage focused = shot();
    // Pixels of the frame that changed, on the dark and on the white half.
    int dark = 0, light = 0, inside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            if (Px(plain, x, y) == Px(focused, x, y)) continue;
            const bool onFrame = (x == frame.left() || x == frame.right()) ? (y >= frame.top() && y <= frame.bottom())
                                 : (y == frame.top() || y == frame.bottom()) && x >= frame.left() && x <= frame.right();
            if (!onFrame) {
                ++inside;
                continue;
            }
            EXPECT_EQ(Px(focused, x, y), ~Px(plain, x, y) & 0xFFFFFFu) << x << "," << y;
            (x < 40 ? dark : light) += 1;
        }
    EXPECT_EQ(inside, 0);
    EXPECT_GT(dark, 30);
    EXPECT_GT(light, 30);
    EXPECT_LT(dark + light, 2 * (frame.width() + frame.height()));  // dotted, not solid
    other->setFocus();
    EXPECT_EQ(shot(), plain);
}

TEST_F(ButtonTest, DoubleClickIsTwoClicks) {
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    const QPoint p(30, 15);
    Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    Send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, SystemColourChangeRestoresTheButtonFace) {
    button.SetColour(CButtonQZ::BackNormal, Qt::white);
    const QPalette saved = QApplication::palette();
    QPalette changed = saved;
    changed.setColor(QPalette::Button, QColor(200, 100, 50));
    changed.setColor(QPalette::ButtonText, QColor(10, 20, 30));
    QApplication::setPalette(changed);
    QApplication::processEvents();
    EXPECT_EQ(button.GetColour(CButtonQZ::BackNormal), QColor(200, 100, 50));
    EXPECT_EQ(button.GetColour(CButtonQZ::BackHover), QColor(200, 100, 50));
    EXPECT_EQ(button.GetColour(CButtonQZ::TextFocus), QColor(10, 20, 30));
    QApplication::setPalette(saved);
    QApplication::processEvents();
    EXPECT_EQ(button.GetColour(CButtonQZ::BackNormal), saved.color(QPalette::Active, QPalette::Button));
    // The page's own palette is not a system change.
    button.SetColour(CButtonQZ::BackNormal, Qt::white);
    QWidget page;
    button.setParent(&page);
    QPalette white = page.palette();
    white.setColor(QPalette::Window, Qt::white);
    page.setPalette(white);
    QApplication::processEvents();
    EXPECT_EQ(button.GetColour(CButtonQZ::BackNormal), QColor(Qt::white));
    // A button on a page follows a system change too.
    QApplication::setPalette(changed);
    QApplication::processEvents();
    EXPECT_EQ(button.GetColour(CButtonQZ::BackNormal), QColor(200, 100, 50));
    QApplication::setPalette(saved);
    QApplication::processEvents();
    button.setParent(nullptr);
}
