#pragma once

// A message prepared for showing; Execute shows it and returns the answer.
// Held through std::shared_ptr (the objects are reference-counted).
class ILibMessage
{
public:
    virtual ~ILibMessage() = default;
    virtual int Execute() = 0;
};
