#pragma once
// Sizing a line edit for the widest text it shows: a line edit whose text is
// wider than its room scrolls the text so that its end shows, cutting the
// first characters off without a sign.

class QLineEdit;
class QString;

namespace kdw {

// The width in pixels the edit has for its text: its contents less the
// frame, the text margins and the edit's own margin on either side.
int LineEditTextRoom(const QLineEdit& edit);

// True when `text` shows whole in the edit at its present width (the text
// and the cursor after it within the room).
bool LineEditShowsWhole(const QLineEdit& edit, const QString& text);

// The width the edit needs to show `text` whole, in the edit's font.
int LineEditWidthFor(const QLineEdit& edit, const QString& text);

}  // namespace kdw
