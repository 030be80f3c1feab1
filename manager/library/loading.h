#pragma once

#include "core/library/visual/processando.h"
#include "manager/library/image/path_render.h"

#include "core/library/thread/thread.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QString>
#include <QWidget>
#include <functional>

// The spinning ring of the overlay: an open arc that turns with RotationAngle.
class TLoadingArc : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal RotationAngle READ RotationAngle WRITE setRotationAngle)
public:
    explicit TLoadingArc(QWidget* AParent = nullptr);
    qreal RotationAngle() const { return FRotationAngle; }
    void setRotationAngle(qreal AValue);
    void setColor(TAlphaColor AValue);

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    qreal FRotationAngle = 0;
    TAlphaColor FColor = 0xFFFFFFFF;
};

// The manager's busy overlay and background runner. The overlay dims a window (a
// rectangle over all of it, so nothing under it takes a click or a key) and shows a
// spinning ring above the middle and a message below it. A procedure runs on a thread of
// its own behind it; when it ends the overlay goes and, on the GUI thread, the terminate
// callback runs and the procedure's exception is reported by the application. One
// overlay and one task at a time; everything but the procedure runs on the GUI thread.
class TLibLoading : public QObject
{
    Q_OBJECT
public:
    // Overlay on AForm (the active window when null), AProcProccess on a new thread,
    // AProcOnTerminate on the GUI thread when it ends (it may clear the raise flag to keep
    // the exception from being reported). The instance frees itself after the task;
    // with no procedure nothing starts and the result is null.
    static TLibLoading* ShowThreading(QWidget* AForm, std::function<void()> AProcProccess, const QString& AMessage,
        TThreadTerminateEvent AProcOnTerminate = nullptr);
    // The same, returning once the task has ended and its terminate handling has run;
    // the GUI thread serves its events meanwhile. The task's exception does not leave it.
    static void ShowThreadingAndWait(QWidget* AForm, std::function<void()> AProcProccess, const QString& AMessage,
        TThreadTerminateEvent AProcOnTerminate = nullptr);
    // Runs AProc on the GUI thread and returns when it has run (at once on the GUI
    // thread); an exception it raises is raised again in the caller.
    static TLibLoading& Synchronize(const std::function<void()>& AProc);

    static void Show(QWidget* AForm, const QString& AMessage);
    static void Hide();
    // Replaces the message shown; nothing when no overlay is up.
    static void ChangeText(const QString& AValue);

    static TLibLoading& setBackgroundColor(TAlphaColor AValue);
    static TLibLoading& setFontColor(TAlphaColor AValue);
    static TLibLoading& setColor(TAlphaColor ABackgroundColor, TAlphaColor AFontColor);
    static TLibLoading& setColorDefault();
    static TAlphaColor BackgroundColor() { return FBackgroundColor; }
    static TAlphaColor FontColor() { return FFontColor; }

    // The overlay's parts while it is up (null otherwise), for tests.
    static QWidget* Rectangle() { return FRectangle; }
    static QWidget* Layout() { return FLayout; }
    static TLoadingArc* Arc() { return FArc; }
    static QPropertyAnimation* Animation() { return FAnimation; }
    static QLabel* Label() { return FLabel; }
    static bool Showing() { return FRectangle != nullptr; }
    // A task is running.
    static bool Running();

    // Lays the overlay over its whole window again (the window was resized).
    static void Place();

    // At the program's end: waits for a running task (serving the events it hands to the
    // GUI thread) and drops the stored callback.
    static void Finalize();

    static constexpr TAlphaColor DefaultBackgroundColor = 0xFF000000;
    static constexpr TAlphaColor DefaultFontColor = 0xFFFEFFFF;
    static constexpr double DimmedOpacity = 0.7;

private:
    TLibLoading() = default;
    static TLibLoading& Class();
    void ThreadTerminated(TThread* AThread);
    static void Recolour();

    static inline TAlphaColor FBackgroundColor = DefaultBackgroundColor;
    static inline TAlphaColor FFontColor = DefaultFontColor;
    static inline QPointer<QWidget> FForm;
    static inline QPointer<QWidget> FRectangle;
    static inline QPointer<QWidget> FLayout;
    static inline QPointer<TLoadingArc> FArc;
    static inline QPointer<QPropertyAnimation> FAnimation;
    static inline QPointer<QLabel> FLabel;
    static inline TThreadTerminateEvent FOnTerminate;
    static inline QPointer<TThread> FRunning;
};
