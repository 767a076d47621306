#include "app/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/doc_templates.h"

CPlaceholderPage::CPlaceholderPage(const DocTemplate& source, int viewType, QWidget* parent)
    : CDevicePage(viewType, parent), label_(new QLabel(this)) {
  label_->setText(QStringLiteral("Device %1\nPage %2 (ViewType %3)\nThis page is not built yet.")
                      .arg(DeviceIndex() + 1)
                      .arg(QString::fromLatin1(source.pageClass))
                      .arg(source.viewType));
  label_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
}

QString CPlaceholderPage::Text() const { return label_->text(); }
