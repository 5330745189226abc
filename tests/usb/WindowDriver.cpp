// A Qt plugin that the USB lab loads into the real upgrader and sdprep programs
// (QT_PLUGIN_PATH=<folder above generic/>, QT_QPA_GENERIC_PLUGINS=kit-window-driver:<file>) to
// use their windows as a person does: it presses the controls that KIT_WINDOW_STEPS names, one
// after the other, each with the mouse once it is shown and enabled, and answers every message
// box with its default button. Steps, separated by blanks:
//   NAME          click the control NAME
//   NAME=TEXT     open the combo box NAME and choose its first item that contains TEXT
//   await=NAME    wait until the control NAME is shown and enabled, and press nothing
//   close         close the window (its own "Are you sure to exit?" box is answered)
// Into <file> it writes one tab-separated line per event, with the milliseconds since the
// program started: "<ms> pressing <step>" and "<ms> pressed <step>" (a press may show a modal box
// before it returns), "<ms> box <caption> <text>", "<ms> done".
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace {

class TWindowDriver : public QObject {
 public:
  explicit TWindowDriver(const QString& file)
      : file_(file), steps_(qEnvironmentVariable("KIT_WINDOW_STEPS").split(' ', Qt::SkipEmptyParts)) {
    clock_.start();
    QCoreApplication::instance()->installEventFilter(this);
    connect(&timer_, &QTimer::timeout, this, &TWindowDriver::TryNextStep);
    if (!steps_.isEmpty()) timer_.start(100);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box != nullptr && event->type() == QEvent::Show) Answer(box);
    return false;
  }

 private:
  void Write(const QStringList& fields) {
    QFile file(file_);
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream(&file) << clock_.elapsed() << '\t' << fields.join('\t') << '\n';
  }

  void Answer(QMessageBox* box) {
    Write({"box", box->windowTitle(), QString(box->text()).replace('\n', ' ').replace('\t', ' ')});
    QTimer::singleShot(0, box, [box] {
      if (QPushButton* button = box->defaultButton()) button->click();
    });
  }

  // The shown main window (not a box), or null.
  static QWidget* MainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && qobject_cast<QMessageBox*>(window) == nullptr) return window;
    }
    return nullptr;
  }

  void TryNextStep() {
    if (steps_.isEmpty()) return;
    QWidget* window = MainWindow();
    if (window == nullptr || QApplication::activeModalWidget() != nullptr) return;
    const QString step = steps_.front();
    if (step == "close") {
      Done(step);
      window->close();
      return;
    }
    const bool await = step.startsWith("await=");
    const QString name = await ? step.section('=', 1) : step.section('=', 0, 0);
    auto* control = window->findChild<QWidget*>(name);
    if (control == nullptr || !control->isVisible() || !control->isEnabled()) return;
    if (!await) Write({"pressing", step});
    if (!await && !Press(*control, step.section('=', 1))) return;
    Done(step);
  }

  // A click on a button; for a combo box, the choice of its item that holds `text`.
  static bool Press(QWidget& control, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(&control)) return Choose(*combo, text);
    QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier, control.rect().center());
    return true;
  }

  // Opens the list as a click does (which fills it), and picks the item as a click on it does.
  static bool Choose(QComboBox& combo, const QString& text) {
    combo.showPopup();
    const int index = combo.findText(text, Qt::MatchContains);
    if (index >= 0) {
      combo.setCurrentIndex(index);
      emit combo.activated(index);
    }
    combo.hidePopup();
    return index >= 0;
  }

  void Done(const QString& step) {
    steps_.pop_front();
    Write({"pressed", step});
    if (!steps_.isEmpty()) return;
    // Nothing more to press: the program runs on without the driver's timer.
    timer_.stop();
    Write({"done"});
  }

  QString file_;
  QStringList steps_;
  QElapsedTimer clock_;
  QTimer timer_;
};

}  // namespace

class TWindowDriverPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WindowDriver.json")

 public:
  QObject* create(const QString& key, const QString& arguments) override {
    if (key != "kit-window-driver" || arguments.isEmpty()) return nullptr;
    return new TWindowDriver(arguments);
  }
};

#include "WindowDriver.moc"
