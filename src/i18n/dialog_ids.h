// Dialog ids the language tables are keyed by, and the control ids of the machine settings
// window (the other windows' control ids are documented with each window).
#pragma once

namespace dsp::dlg {

constexpr int kMusicPage = 313;  // microphone/music page
constexpr int kDelayPage = 333;
constexpr int kRoomPage = 334;  // surround room page
constexpr int kMachineSettings = 335;
constexpr int kCompressorPage = 346;
constexpr int kRemoteLearning = 372;  // learning progress window
constexpr int kRemote = 373;          // remote-control window
constexpr int kOutputPage = 385;
constexpr int kEffectsPage = 421;
constexpr int kInputSource = 512;  // every input source template takes these keys
constexpr int kFeatures = 515;
constexpr int kNetwork = 521;
constexpr int kRecordPage = 522;
constexpr int kInputSourceSet = 542;  // self-describing input board

// Every window the console labels from the tables.
constexpr int kLabelledDialogs[] = {kMusicPage,      kDelayPage,      kRoomPage, kMachineSettings,
                                    kCompressorPage, kRemoteLearning, kRemote,   kOutputPage,
                                    kEffectsPage,    kInputSource,    kFeatures, kNetwork,
                                    kRecordPage,     kInputSourceSet};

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
