#include "comm/viewer/com_view.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "comm/comm_log.h"
#include "comm/device_list.h"

namespace {

QPointer<CDlg_ORVA_Com_View> g_viewer;

QPushButton* MakeButton(const char* text, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setAutoDefault(false);  // Enter never presses a button
  b->setDefault(false);
  return b;
}

}  // namespace

CDlg_ORVA_Com_View::CDlg_ORVA_Com_View(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Protocol Viewer"));
  setModal(false);

  auto* label = new QLabel(QStringLiteral("Device Name"), this);
  combo_ = new QComboBox(this);
  combo_->setMinimumContentsLength(16);
  clearButton_ = MakeButton("Display Clear", this);
  startButton_ = MakeButton("Display START", this);
  stopButton_ = MakeButton("Display STOP", this);
  edit_ = new QPlainTextEdit(this);
  edit_->setReadOnly(true);
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit_->setFont(QFont(QStringLiteral("Monospace")));

  auto* top = new QHBoxLayout;
  top->addWidget(label);
  top->addWidget(combo_, 1);
  top->addWidget(clearButton_);
  top->addWidget(startButton_);
  top->addWidget(stopButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(edit_, 1);  // stretches to the right and bottom edges
  resize(720, 480);

  connect(clearButton_, &QPushButton::clicked, edit_, &QPlainTextEdit::clear);
  connect(startButton_, &QPushButton::clicked, this, [] { SetViewerDisplayRunning(true); });
  connect(stopButton_, &QPushButton::clicked, this, [] { SetViewerDisplayRunning(false); });
  connect(combo_, &QComboBox::activated, this, [](int index) { SetViewerDevice(index); });

  SetViewerSink([this](int /*device*/, const std::string& text) { QueueLine(text); });

  startTimer_ = new QTimer(this);
  startTimer_->setSingleShot(true);
  connect(startTimer_, &QTimer::timeout, this, &CDlg_ORVA_Com_View::OnStartTimer);
  startTimer_->start(500);
}

CDlg_ORVA_Com_View::~CDlg_ORVA_Com_View() {
  // After this returns the traffic log never calls into this object again.
  SetViewerSink(nullptr);
  SetViewerOpen(false);
  SetViewerDisplayRunning(false);
}

void CDlg_ORVA_Com_View::SetDeviceNames(const QStringList& names) {
  const int chosen = combo_->currentIndex();
  combo_->clear();
  combo_->addItems(names);
  if (chosen >= 0 && chosen < combo_->count()) {
    combo_->setCurrentIndex(chosen);
  }
}

void CDlg_ORVA_Com_View::QueueLine(const std::string& text) {
  // Called on a worker's thread: queue and return.
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    if (pending_.size() >= kMaxPendingLines) {
      pending_.pop_front();
      ++dropped_;
    }
    pending_.push_back(text);
    if (!drainPosted_) {
      drainPosted_ = true;
      post = true;
    }
  }
  if (post) {
    QMetaObject::invokeMethod(this, &CDlg_ORVA_Com_View::DrainPendingLines,
                              Qt::QueuedConnection);
  }
}

void CDlg_ORVA_Com_View::DrainPendingLines() {
  std::deque<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    lines.swap(pending_);
    drainPosted_ = false;
  }
  for (const auto& line : lines) AppendViewerLine(QString::fromStdString(line));
}

size_t CDlg_ORVA_Com_View::DroppedLineCount() const {
  std::lock_guard<std::mutex> lock(pendingMutex_);
  return dropped_;
}

void CDlg_ORVA_Com_View::AppendViewerLine(const QString& text) {
  if (!ViewerDisplayRunning() || !ViewerOpen()) return;
  // The box always ends with an empty last line, so n lines shown make n + 1.
  if (edit_->document()->blockCount() >= kMaxLineCount) edit_->clear();
  QTextCursor cursor(edit_->document());
  cursor.movePosition(QTextCursor::End);
  cursor.movePosition(QTextCursor::StartOfBlock);
  if (text.isEmpty()) {
    cursor.insertText(QStringLiteral("\n"));
  } else {
    cursor.insertText(QStringLiteral("[%1] %2\n").arg(combo_->currentText(), text));
  }
  edit_->setTextCursor(cursor);
  edit_->ensureCursorVisible();
}

void CDlg_ORVA_Com_View::OnStartTimer() {
  // Runs once: a call before the timer fired (as tests make) cancels it, so
  // it can no longer empty the box later.
  startTimer_->stop();
  edit_->clear();
  SetViewerDevice(combo_->currentIndex());
  SetViewerDisplayRunning(true);
}

void CDlg_ORVA_Com_View::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();  // neither closes the viewer
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CDlg_ORVA_Com_View::reject() {
  // Esc is swallowed above; closing the window goes through closeEvent.
}

void CDlg_ORVA_Com_View::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
  SetViewerOpen(false);
}

CDlg_ORVA_Com_View* OpenProtocolViewer(QWidget* parent) {
  if (!g_viewer) g_viewer = new CDlg_ORVA_Com_View(parent);
  QStringList names;
  const DeviceList& list = Devices();
  for (int i = 0; i < list.RowsInUse(); ++i) {
    names << QString::fromStdString(list.Rows[i].Name);
  }
  g_viewer->SetDeviceNames(names);
  g_viewer->show();
  g_viewer->raise();
  g_viewer->activateWindow();
  SetViewerOpen(true);
  return g_viewer;
}

CDlg_ORVA_Com_View* ProtocolViewer() { return g_viewer; }

void DestroyProtocolViewer() { delete g_viewer.data(); }
