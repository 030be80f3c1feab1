#pragma once

// A factory a dialog may hold, to make the frames it opens. Nothing implements it yet.
class IFMXFrameFactory
{
public:
    virtual ~IFMXFrameFactory() = default;
};
