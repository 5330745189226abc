// A Qt plugin that the release tests load into an installed program, unchanged and stripped as
// it is (QT_PLUGIN_PATH=<folder above generic/>, QT_QPA_GENERIC_PLUGINS=kit-window-probe:<dir>),
// to see what it shows. Into <dir>/report.txt it writes, one tab-separated line each:
//   box     <caption> <text>                 a message box, which it then answers with its
//                                            default button
//   window  <caption> <width>x<height>       a window, once it has been drawn, followed by
//   cwd     <current directory>
//   control <name> <enabled 0|1> <visible 0|1>   for each named control of the window
//   drawn   <caption>                        and last; <dir>/<caption>.png is its picture
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace {

class TWindowProbe : public QObject {
 public:
  explicit TWindowProbe(const QString& folder) : folder_(folder) {
    QCoreApplication::instance()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !widget->isWindow()) return false;
    if (auto* box = qobject_cast<QMessageBox*>(widget)) {
      if (event->type() == QEvent::Show) Answer(box);
    } else if (event->type() == QEvent::Paint && !drawn_.contains(widget)) {
      drawn_.insert(widget);
      // Once its controls have been drawn too.
      QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(widget)] {
        if (window) Describe(*window);
      });
    }
    return false;
  }

 private:
  void Write(const QStringList& fields) {
    QFile file(folder_ + "/report.txt");
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream(&file) << fields.join('\t') << '\n';
  }

  void Answer(QMessageBox* box) {
    Write({"box", box->windowTitle(), QString(box->text()).replace('\n', ' ').replace('\t', ' ')});
    QTimer::singleShot(0, box, [box] {
      if (QPushButton* button = box->defaultButton()) button->click();
    });
  }

  void Describe(QWidget& window) {
    const QString caption = window.windowTitle();
    Write({"window", caption, QString("%1x%2").arg(window.width()).arg(window.height())});
    Write({"cwd", QDir::currentPath()});
    for (const QWidget* control : window.findChildren<QWidget*>()) {
      if (control->objectName().isEmpty()) continue;
      Write({"control", control->objectName(), control->isEnabled() ? "1" : "0",
             control->isVisible() ? "1" : "0"});
    }
    window.grab().save(folder_ + "/" + caption + ".png", "PNG");
    Write({"drawn", caption});
  }

  QString folder_;
  QSet<QWidget*> drawn_;
};

}  // namespace

class TWindowProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "WindowProbe.json")

 public:
  QObject* create(const QString& key, const QString& arguments) override {
    if (key != "kit-window-probe" || arguments.isEmpty()) return nullptr;
    return new TWindowProbe(arguments);
  }
};

#include "WindowProbe.moc"
