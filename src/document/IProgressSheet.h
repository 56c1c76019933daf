#pragma once
// The window-modal sheet that shows a job's progress: two texts, a bar and
// a Cancel button that calls the document's cancelThread(). Main thread only.

#include <cstdint>
#include <string>

class IProgressSheet {
public:
    virtual ~IProgressSheet() = default;

    // Shows the sheet with a moving (indeterminate) or a filling bar at 0.
    virtual void begin(bool indeterminate) = 0;
    // What is being done.
    virtual void setTopText(const std::string& text) = 0;
    // The percentage.
    virtual void setBottomText(const std::string& text) = 0;
    // Bytes done of the total; the bar shows their ratio.
    virtual void setProgress(uint64_t value, uint64_t total) = 0;
    // Hides the sheet; 10000 marks a whole extraction that ran to its end.
    virtual void end(int returnCode) = 0;
};
