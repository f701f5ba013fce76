#pragma once

// A budget that counts down and can be refilled (the local client's restarts).
class Counter {
public:
    explicit Counter(int initValue) : _initValue(initValue), _value(initValue) {}

    Counter &countdown()
    {
        --_value;
        return *this;
    }
    void reset() { _value = _initValue; }
    int value() const { return _value; }

private:
    const int _initValue;
    int _value;
};
