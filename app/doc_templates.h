#pragma once
// The page kinds: one template per kind, indexed by its ViewType. A template
// names the page class and makes a page of it; every page made from one joins
// a CORVA_DedodudDoc and lives in a CChildFrame.
#include "app/document.h"

class CDevicePage;
struct DocTemplate;

using PageFactory = CDevicePage* (*)(const DocTemplate&);

struct DocTemplate {
  int viewType;            // the template's index
  const char* pageClass;   // the page class it makes
  PageFactory create;      // makes the page (without parent)
};

// The template of a ViewType, or null for a reserved ViewType (or one outside
// 0..49): nothing opens those.
const DocTemplate* GetDocTemplate(int viewType);

// The templates in ascending ViewType order.
int DocTemplateCount();
const DocTemplate& DocTemplateAt(int i);

// The template indexes of the factory sheets that need an administrator login.
constexpr int kViewCalibration7460 = 37;
constexpr int kViewCalibration7240 = 43;
// The feeder pages: each shows the feeder it was opened for.
constexpr int kViewFeeder7460 = 16;   // a 7460's or 7472's "%d Feeder"
constexpr int kViewFeeder7240 = 24;   // a 7240's "Input Status" and "%d Feeder"
