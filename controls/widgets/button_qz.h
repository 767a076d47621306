#pragma once
// CButtonQZ: the flat owner-drawn push button of the device pages. It shows no
// caption, only a bitmap (black pixels transparent) centred on a background
// whose colour follows the state, with a thin raised border while the pointer
// is over it and a sunken one while it is pressed; embossed when disabled; a
// dotted frame inside its edge while it has the keyboard focus.

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>
#include <cstddef>

namespace kdw {

// Special arguments for the normal-state picture of CButtonQZ::SetBitmaps.
inline constexpr int kButtonAutoGrey = -2;    // a grey copy of the hover/pressed picture
inline constexpr int kButtonAutoDarker = -3;  // a copy of it 25 % darker

// One picture argument: an image, none (nullptr or 0), kButtonAutoGrey or
// kButtonAutoDarker. A null QImage or any other number is not a readable
// picture.
class ButtonPicture {
public:
    enum class Kind { None, Image, Grey, Darker, Unreadable };
    ButtonPicture() = default;
    ButtonPicture(std::nullptr_t) {}
    ButtonPicture(int handle)
        : m_kind(handle == 0                   ? Kind::None
                 : handle == kButtonAutoGrey   ? Kind::Grey
                 : handle == kButtonAutoDarker ? Kind::Darker
                                               : Kind::Unreadable) {}
    ButtonPicture(const QImage& image) : m_kind(Kind::Image), m_image(image) {}
    ButtonPicture(const QPixmap& pixmap) : m_kind(Kind::Image), m_image(pixmap.toImage()) {}
    Kind kind() const { return m_kind; }
    const QImage& image() const { return m_image; }

private:
    Kind m_kind = Kind::None;
    QImage m_image;
};

}  // namespace kdw

class CButtonQZ : public QPushButton {
    Q_OBJECT
public:
    // Special arguments for the normal-state picture of SetBitmaps/SetIcons.
    static constexpr int AutoGrey = kdw::kButtonAutoGrey;
    static constexpr int AutoDarker = kdw::kButtonAutoDarker;

    // Return codes of SetBitmaps and SetIcons.
    static constexpr int BitmapOk = 0;
    static constexpr int BitmapUnreadable = 1;
    static constexpr int BitmapNoMask = 2;

    using Picture = kdw::ButtonPicture;

    // Colour slots of SetColour.
    enum ColourIndex {
        BackHover = 0, TextHover = 1,     // hovered or pressed
        BackNormal = 2, TextNormal = 3,   // normal
        BackFocus = 4, TextFocus = 5,     // focused
    };

    explicit CButtonQZ(QWidget* parent = nullptr);
    ~CButtonQZ() override;

    // The picture for the hovered or pressed look and the one for the normal
    // look (either may be none; the normal one may be AutoGrey or AutoDarker).
    // Black pixels are transparent. 0 on success; 1 when a picture is not
    // readable; 2 when its mask cannot be built. On failure the button ends
    // without any picture.
    int SetBitmaps(const Picture& in, const Picture& out = Picture());
    // As SetBitmaps for pictures that carry their own transparency (alpha);
    // black is drawn as black.
    int SetIcons(const Picture& in, const Picture& out = Picture());

    // Stores a colour in slot 0..5; with repaint the button is redrawn.
    // False for a slot outside 0..5.
    bool SetColour(int index, const QColor& colour, bool repaint = true);
    QColor GetColour(int index) const;

    // State as the last paint saw it, and the hover state.
    bool IsMouseOnButton() const { return m_bMouseOnButton; }
    bool HasBitmap(int index) const;
    QImage Bitmap(int index) const;   // the picture of slot 0 or 1 (null when none)

    // Index of the background colour slot for a state (0, 2 or 4).
    static int BackgroundSlot(bool mouseOnButton, bool pressed, bool focused);
    // Index of the picture drawn for a state (0 or 1).
    int BitmapSlot(bool pressed) const;
    // Top-left of the picture in the button for a state.
    QPoint ImageOrigin(bool pressed) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Fields, as the button keeps them.
    bool m_bShowDisabledBitmap = true;
    QPoint m_ptPressedOffset{1, 1};
    bool m_bIsFlat = true;
    bool m_bMouseOnButton = false;
    bool m_bIsPressed = false;
    bool m_bIsFocused = false;
    bool m_bIsDisabled = false;
    bool m_bIsDefault = false;
    bool m_bDrawBorder = true;
    QColor m_crColors[6];
    bool m_bAlwaysTrack = true;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

    virtual void DrawBackground(QPainter& p, const QRect& rect);
    virtual void DrawBorder(QPainter& p, const QRect& rect);
    virtual void DrawBitmap(QPainter& p, bool hasCaption, const QRect& item, const QRect& caption,
                            bool pressed, bool disabled);
    // The keyboard focus: a dotted frame on FocusRect that inverts what is under it.
    virtual void DrawFocus(QPainter& p, const QRect& rect);

public:
    // Where the focus frame of a button with the rectangle item runs.
    static QRect FocusRect(const QRect& item);

private:
    struct Slot {
        QImage bitmap;   // the picture as given (or derived)
        int width = 0;
        int height = 0;
        QImage mask;     // the picture with its transparent pixels cleared
        QRgb transparent = 0;
        bool blackTransparent = true;
        bool Exists() const { return !bitmap.isNull(); }
    };

    int SetPictures(const Picture& in, const Picture& out, bool blackTransparent);
    void FreeBitmaps();
    void CancelHover();
    void ResetColours();
    void MoveFocusOn();
    static bool BuildSlot(Slot& slot, const QImage& image, bool blackTransparent, const QImage* maskFrom,
                          int& error);

    Slot m_csBitmaps[2];
    QPalette m_systemPalette;  // the application palette the colours were taken from
};
