#pragma once
// The screen object of the process globals. The frame only makes and
// deletes it: its existence tells that the device set-up succeeded.
class CScreenBase {
public:
    CScreenBase() = default;
    CScreenBase(const CScreenBase&) = delete;
    CScreenBase& operator=(const CScreenBase&) = delete;
    virtual ~CScreenBase() = default;
};
