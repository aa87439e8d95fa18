#pragma once
// The one place where the link's messages become message boxes: every link the window, a page
// test or a dialog test makes is handed to ShowLinkNotices once, right after it is made.

class RcvData;

// Shows every `notice` of the link as a box titled "提示" through the prompts service, with the
// information or the warning icon.
void ShowLinkNotices(RcvData &link);
