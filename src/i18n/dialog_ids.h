// Dialog ids the language tables are keyed by: the pages of the page area (the ids ShowPage
// takes) and the tool windows; and the control ids of the machine settings window (the other
// windows' control ids are documented with each window).
#pragma once

namespace dsp::page {

constexpr int kMusic = 313;       // CDialogMusic: microphone/music, argument = channel group
constexpr int kDelay = 333;       // CDelayDlg
constexpr int kRoom = 334;        // CSSVCDlg: surround room
constexpr int kCompressor = 346;  // CCompDlg
constexpr int kOutput = 385;      // CDialogOutput, argument = output channel
constexpr int kEffects = 421;     // CDialogEfx, argument = reverb/echo equalizer of a channel
constexpr int kRecord = 522;      // CDialogRec

}  // namespace dsp::page

namespace dsp::dlg {

constexpr int kMachineSettings = 335;
constexpr int kRemoteLearning = 372;  // learning progress window
constexpr int kRemote = 373;          // remote-control window
constexpr int kInputSource = 512;     // every input source template takes these keys
constexpr int kFeatures = 515;
constexpr int kNetwork = 521;
constexpr int kInputSourceSet = 542;  // self-describing input board

// Controls of the machine settings window that carry a table text.
namespace machine {
constexpr int kApply = 1;
constexpr int kCancel = 2;
constexpr int kMusicMaxCaption = 1002;
constexpr int kMicStartCaption = 1005;
constexpr int kMusicStartCaption = 1006;
constexpr int kMicMaxCaption = 1007;
constexpr int kFactoryGroup = 1008;  // group of the four factory-recall buttons
constexpr int kMicStartEnable = 1045;
constexpr int kMusicStartEnable = 1046;
constexpr int kLockPanel = 1047;
constexpr int kHdmiMute = 1050;
constexpr int kSaveByPower = 1190;
constexpr int kSaveByMode = 1191;
constexpr int kRouteSide = 1192;  // surround back to SL/SR
constexpr int kRouteBack = 1193;  // to SBL/SBR
constexpr int kRouteBoth = 1194;  // to both
}  // namespace machine

}  // namespace dsp::dlg
