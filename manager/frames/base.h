#pragma once

#include <QWidget>

// The base of the manager's frames: a widget laid over (part of) a form, named after its
// class with a time stamp and a random number so that names never clash.
class TFrameFMXBase : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameFMXBase(QWidget* AOwner);

    virtual void Start() { }
    virtual void AfterStart() { }

protected:
    // Names the frame after the class being built; each constructor calls it, so the
    // most derived class gives the name.
    void NameFrame();
};
