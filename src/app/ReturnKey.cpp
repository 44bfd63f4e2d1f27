#include "ReturnKey.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace tessaly {

namespace {

class ReturnKeyFilter : public QObject {
  public:
    ReturnKeyFilter(QObject* watched, std::function<void()> action, ReturnKeyActs when,
                    Qt::KeyboardModifiers modifiers)
        : QObject(watched), action_(std::move(action)), when_(when), modifiers_(modifiers) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return QObject::eventFilter(watched, e);
        auto* key = static_cast<QKeyEvent*>(e);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || (key->modifiers() & modifiers_) != modifiers_)
            return QObject::eventFilter(watched, e);
        const QEvent::Type acting =
            when_ == ReturnKeyActs::OnPress ? QEvent::KeyPress : QEvent::KeyRelease;
        if (e->type() == acting) {
            action_();
            return true;
        }
        // The other half of the key stroke: a press waiting for its release
        // is swallowed too; a release after an acted-on press goes on.
        return when_ == ReturnKeyActs::OnRelease;
    }

  private:
    std::function<void()> action_;
    ReturnKeyActs when_;
    Qt::KeyboardModifiers modifiers_;
};

} // namespace

void OnReturnKey(QObject* watched, std::function<void()> action, ReturnKeyActs when,
                 Qt::KeyboardModifiers modifiers) {
    watched->installEventFilter(new ReturnKeyFilter(watched, std::move(action), when, modifiers));
}

} // namespace tessaly
