#pragma once
// The delegate of a multi-text run, told on the thread that executed the
// run once every text is done (or the run was cancelled).

class FindTextInStrings;
class FindTextReplaceInStrings;

class IFindTextBase {
public:
    virtual ~IFindTextBase() = default;
    virtual void onFinishFindText(FindTextInStrings&) {}
    virtual void onFinishFindReplaceText(FindTextReplaceInStrings&) {}
};
