#pragma once
// Whether a label shows a text as it is. A QLabel reads its text as markup
// when its format is RichText, or AutoText and the text looks like markup;
// a name with "<b>" or "<img src=...>" then loses its tags, turns bold or
// loads a picture. Shown as it is: the very text, in PlainText format.
#include <QLabel>
#include <QString>

#include <gtest/gtest.h>

namespace kdw::test {

inline ::testing::AssertionResult ShowsAsItIs(const QLabel* label, const QString& text) {
  if (!label) return ::testing::AssertionFailure() << "no label";
  if (label->text() != text)
    return ::testing::AssertionFailure() << "shows \"" << label->text().toStdString() << "\"";
  if (label->textFormat() != Qt::PlainText)
    return ::testing::AssertionFailure() << "format " << int(label->textFormat()) << ", not plain text";
  return ::testing::AssertionSuccess();
}

}  // namespace kdw::test
