#pragma once
// A pause inside an exchange: the action given runs once the pause is over, unless the pause is
// cancelled first. A new start replaces a pending action.

#include <QTimer>

#include <functional>

class PendingAction
{
public:
    PendingAction()
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            const auto run = std::move(action);
            action = nullptr;
            if (run)
                run();
        });
    }
    PendingAction(const PendingAction &) = delete;
    PendingAction &operator=(const PendingAction &) = delete;

    void start(int ms, std::function<void()> then)
    {
        action = std::move(then);
        timer.start(ms);
    }
    void cancel()
    {
        timer.stop();
        action = nullptr;
    }
    bool isActive() const { return timer.isActive(); }

private:
    QTimer timer;
    std::function<void()> action;
};
