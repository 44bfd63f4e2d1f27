/*
 * Turns Return or keypad Enter on one object into a callback, using an event filter that is
 * parented to that object. OnReturnKey creates the filter and installs it. The filter acts on
 * either the press or the release, depending on ReturnKeyActs.
 */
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
        : QObject(watched), m_Action(std::move(action)), m_When(when), m_Modifiers(modifiers) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return QObject::eventFilter(watched, e);
        auto* key = static_cast<QKeyEvent*>(e);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Extra modifiers still match: with Ctrl required, Ctrl+Shift+Return acts. With
        // NoModifier, every Return acts.
        if (!enter || (key->modifiers() & m_Modifiers) != m_Modifiers)
            return QObject::eventFilter(watched, e);
        const QEvent::Type acting =
            m_When == ReturnKeyActs::OnPress ? QEvent::KeyPress : QEvent::KeyRelease;
        // For OnPress, the press runs the action and is consumed.
        if (e->type() == acting) {
            m_Action();
            return true;
        }
        // The other half of the key stroke: a press waiting for its release
        // is swallowed too; a release after an acted-on press goes on.
        return m_When == ReturnKeyActs::OnRelease;
    }

  private:
    std::function<void()> m_Action;
    ReturnKeyActs m_When;
    Qt::KeyboardModifiers m_Modifiers;
};

} // namespace

void OnReturnKey(QObject* watched, std::function<void()> action, ReturnKeyActs when,
                 Qt::KeyboardModifiers modifiers) {
    watched->installEventFilter(new ReturnKeyFilter(watched, std::move(action), when, modifiers));
}

} // namespace tessaly
