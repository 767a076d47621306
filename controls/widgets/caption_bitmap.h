#pragma once
// Button pictures that carry their caption: a rounded plate with the text
// drawn on it, the corners pure black so that CButtonQZ shows its
// background there. Pages make the two pictures of a button from its caption
// instead of shipping image files.

#include <QImage>
#include <QSize>
#include <QString>

namespace kdw {

enum class CaptionTone {
    Dark,       // white text on a near-black plate (normal state)
    Orange,     // dark text on an orange plate (pointer over or pressed)
    LightBlue,  // dark text on a light blue plate (normal state)
    DarkBlue,   // white text on a darker blue plate (pressed)
    Light,      // dark text on a light grey plate
};

// A picture of the given size with the caption centred on a plate of the
// tone, in the bold dialog font. Captions may hold "\n" for two lines and
// wrap at blanks where one line is too wide; only a caption that does not
// fit even so gets a smaller font (see CaptionPixelSize). A size below
// 4 x 4 gives a null image.
QImage CaptionBitmap(const QString& caption, QSize size, CaptionTone tone);
// The same with the caption's font at `pixels` (a row of buttons whose
// captions share one size); 0 or less: the size CaptionPixelSize gives.
QImage CaptionBitmap(const QString& caption, QSize size, CaptionTone tone, int pixels);

// The pixel size of the caption's font on a picture of that size: the
// dialog font's own size where the caption fits, else the largest that fits
// (never below kLeastCaptionPixels).
int CaptionPixelSize(const QString& caption, QSize size);
constexpr int kLeastCaptionPixels = 7;

// The button property that holds the pixel size its caption pictures were
// drawn at, where a page chose it (a row sharing one size).
constexpr const char* kCaptionPixelsProperty = "captionPixels";

}  // namespace kdw
