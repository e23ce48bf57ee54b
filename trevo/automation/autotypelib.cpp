// The type tables of the automation library and its registration.
#include "trevo/automation/autotypelib.h"
#include "trevodoccore/corequorvanedocument.h"

#include <mutex>

namespace ZEL {
namespace {

using qv::disp::Call;
using qv::disp::Member;
using qv::disp::Param;

// Marks the pointer parameter that carries a method's result. Every use below pairs it with
// VT_BYREF and puts it last in its table, as type libraries require of a return value, so new
// inputs have to go before it. Script clients see such a parameter as the value of the call, not
// as an argument: GetRecordLength has two entries, but a script passes one.
constexpr USHORT kOut = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
// Every entry with these flags also gives a fourth field, the default written as text, because
// PARAMFLAG_FHASDEFAULT promises a value. The text has to be readable as the entry's VT type, so
// u"False" goes with VT_BOOL and u"-1" with VT_I4. Optional entries stand after the required ones,
// with at most the kOut result behind them.
constexpr USHORT kOpt = PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;

// The two VARIANT arguments go on as they came, by reference or by value.
HRESULT PutFullMatrixInvoker(void *object, VARIANT *args) {
  // The cast from void* adjusts nothing, so the pointer handed in has to have been an
  // IZELTrevoDocument pointer before it lost its type. A pointer to another base of the same
  // object would reach the wrong vtable.
  auto *doc = static_cast<IZELTrevoDocument *>(object);
  // The indices follow kDocMatLabPutFullMatrixParams: 0 matlab, 1 varName, 2 workspace, 3 real, 4
  // imag. This is the declared order, whereas DISPPARAMS stores its arguments last to first, so
  // args can't simply be the raw rgvarg array. The first three are unpacked to their C++ types,
  // while the last two are handed over as whole VARIANTs. Reordering the table means changing
  // these indices too.
  return doc->MatLabPutFullMatrix(qv::disp::ArgOf<IDispatch *>(args[0]),
                                  qv::disp::ArgOf<BSTR>(args[1]), qv::disp::ArgOf<BSTR>(args[2]),
                                  args[3], args[4]);
}

// ---- IZELTrevoDocument
const Param kDocget_ApplicationParams[] = {{u"value", VT_BYREF | VT_DISPATCH, kOut}};
// The getter returns a plain IDispatch pointer, so the type description doesn't tell a client
// which interface the object has. This holds for the other VT_DISPATCH results below as well.
const Param kDocget_ParentParams[] = {{u"value", VT_BYREF | VT_DISPATCH, kOut}};
const Param kDocget_NameParams[] = {{u"value", VT_BYREF | VT_BSTR, kOut}};
const Param kDocget_FullNameParams[] = {{u"value", VT_BYREF | VT_BSTR, kOut}};
const Param kDocget_PathParams[] = {{u"value", VT_BYREF | VT_BSTR, kOut}};
// VT_BOOL stands for VARIANT_BOOL, a 16-bit value where true is -1, not the one-byte C++ bool. The
// method behind such an entry has to take a VARIANT_BOOL pointer, or the sizes don't match.
const Param kDocget_SavedParams[] = {{u"value", VT_BYREF | VT_BOOL, kOut}};
// Close() without an argument passes False for discardUnsavedDoc, so a script has to ask for
// discarding explicitly. CloseActiveDocument on the application has a similar flag but no default
// for it.
const Param kDocCloseParams[] = {{u"discardUnsavedDoc", VT_BOOL, kOpt, u"False"}};
const Param kDocPrintParams[] = {{u"suppressDialog", VT_BOOL, kOpt, u"False"}};
// SaveAs with just a path passes False and 0, and 0 is kTDSNone in kSaveAsOptions. The flags
// travel as a plain VT_I4, so nothing in this table limits them to the listed constants.
const Param kDocSaveAsParams[] = {{u"Path", VT_BSTR},
                                  {u"saveSelectionOnly", VT_BOOL, kOpt, u"False"},
                                  {u"saveAsFlags", VT_I4, kOpt, u"0"}};
// The default channel is -1, which makes the signed VT_I4 necessary. AddCommentAtSelection takes
// the same two arguments but demands both.
const Param kDocAppendCommentParams[] = {{u"comment", VT_BSTR}, {u"channel", VT_I4, kOpt, u"-1"}};
const Param kDocPlayMacroParams[] = {{u"macro", VT_BSTR}, {u"succeeded", VT_BYREF | VT_BOOL, kOut}};
// StartSampling() with no arguments passes 0.0, False and 0. The last one equals
// kSMSampleForPeriod in kStopModes, so a caller who wants another stop mode has to name it, and
// when passing by position has to fill in the two arguments before it.
const Param kDocStartSamplingParams[] = {{u"time", VT_R8, kOpt, u"0.0"},
                                         {u"waitForSamplingEnd", VT_BOOL, kOpt, u"False"},
                                         {u"stopMode", VT_I4, kOpt, u"0"}};
const Param kDocget_NumberOfRecordsParams[] = {{u"nBlocks", VT_BYREF | VT_I4, kOut}};
const Param kDocget_NumberOfChannelsParams[] = {{u"nChan", VT_BYREF | VT_I4, kOut}};
// The member names say record where the parameters say block, here and in SelectRecord or
// GetRecordStartDate. Parameter names are part of the published interface, since clients may pass
// arguments by name, so unifying the two words would change what existing scripts can rely on.
const Param kDocGetRecordLengthParams[] = {{u"block", VT_I4}, {u"ticks", VT_BYREF | VT_I4, kOut}};
const Param kDocget_SelectionStartRecordParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
const Param kDocget_SelectionStartOffsetParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
const Param kDocget_SelectionEndRecordParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
const Param kDocget_SelectionEndOffsetParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
// Four arguments of the same type: start block and offset, then end block and offset. Swapping two
// of them still gives a valid call, so the order here has to be that of the C++ method; neither
// the compiler nor a type check at run time would notice a mix-up. The offsets are integers here,
// while SetSelectionTime takes them as VT_R8 seconds.
const Param kDocSetSelectionRangeParams[] = {{u"startBlock", VT_I4},
                                             {u"startBlockOffset", VT_I4},
                                             {u"endBlock", VT_I4},
                                             {u"endBlockOffset", VT_I4}};
const Param kDocIsChannelSelectedParams[] = {{u"channel", VT_I4},
                                             {u"value", VT_BYREF | VT_BOOL, kOut}};
const Param kDocSelectChannelParams[] = {{u"channel", VT_I4}, {u"select", VT_BOOL}};
const Param kDocSelectRecordParams[] = {{u"block", VT_I4}};
const Param kDocAppendFileParams[] = {{u"filePath", VT_BSTR}};
const Param kDocImportMacrosParams[] = {{u"filePath", VT_BSTR}};
// The optional ut sits between the required block and the result. GetRecordStartDate(2) therefore
// passes 2 and False, and the date comes back as a VT_DATE, which is a double counting days.
const Param kDocGetRecordStartDateParams[] = {
    {u"block", VT_I4}, {u"ut", VT_BOOL, kOpt, u"False"}, {u"value", VT_BYREF | VT_DATE, kOut}};
const Param kDocGetRecordSecsPerTickParams[] = {{u"block", VT_I4},
                                                {u"value", VT_BYREF | VT_R8, kOut}};
// The result is itself a VARIANT, so its type can differ from call to call and a client has to
// look at vt before using the value. The function name and unit of a column have a fixed BSTR
// result instead.
const Param kDocGetDataPadCurrentValueParams[] = {{u"column", VT_I4},
                                                  {u"value", VT_BYREF | VT_VARIANT, kOut}};
const Param kDocGetDataPadColumnFuncNameParams[] = {{u"column", VT_I4},
                                                    {u"value", VT_BYREF | VT_BSTR, kOut}};
const Param kDocGetDataPadColumnUnitParams[] = {{u"column", VT_I4},
                                                {u"value", VT_BYREF | VT_BSTR, kOut}};
const Param kDocGetDataPadColumnChannelParams[] = {{u"column", VT_I4},
                                                   {u"value", VT_BYREF | VT_I4, kOut}};
// The last default, 1073741824, is 0x40000000, the value of kSetCalcScaleOutput in kCalcFlags. A
// call that gives only channel, expression and units thus passes 4 decimal places, a top of 1.0, a
// bottom of -1.0 and that flag. The number is repeated here as decimal text, so a change to the
// constant has to be made in both places.
const Param kDocSetArithChanCalcParams[] = {{u"channel", VT_I4},
                                            {u"arithExpression", VT_BSTR},
                                            {u"unitsName", VT_BSTR},
                                            {u"decimalPlaces", VT_I4, kOpt, u"4"},
                                            {u"scaleTop", VT_R8, kOpt, u"1.0"},
                                            {u"scaleBottom", VT_R8, kOpt, u"-1.0"},
                                            {u"chanCalcFlags", VT_I4, kOpt, u"1073741824"}};
const Param kDocSetChannelNameParams[] = {{u"channel", VT_I4}, {u"nameIn", VT_BSTR}};
// The flags are written out as 0, which is PARAMFLAG_NONE, whereas the other required inputs leave
// the field to the default that Param gives it. Neither argument is optional here.
const Param kDocAddCommentAtSelectionParams[] = {{u"comment", VT_BSTR, 0}, {u"channel", VT_I4, 0}};
const Param kDocPlayMessageParams[] = {{u"message", VT_BSTR}};
// The default 31 is 1 + 2 + 4 + 8 + 16, the sum of the five kNameParts constants, so GetName()
// asks for every part. To get just file and extension a caller passes 8 + 16 = 24. A new name part
// would have the value 32 and wouldn't be covered by this default.
const Param kDocGetNameParams[] = {{u"partFlags", VT_I4, kOpt, u"31"},
                                   {u"value", VT_BYREF | VT_BSTR, kOut}};
const Param kDocSetDeviceParams[] = {
    {u"deviceIndex", VT_I4}, {u"Name", VT_BSTR}, {u"succeeded", VT_BYREF | VT_BOOL, kOut}};
// This and the next table describe a pair of conversions in opposite directions: here an integer
// tick goes in and a VT_R8 time comes out, there the types are the other way round. Both need the
// block as well, as the position is relative to it.
const Param kDocTickPositionToRecordTimeParams[] = {
    {u"block", VT_I4}, {u"tickOffset", VT_I4}, {u"value", VT_BYREF | VT_R8, kOut}};
const Param kDocRecordTimeToTickPositionParams[] = {
    {u"block", VT_I4}, {u"timeOffset", VT_R8}, {u"value", VT_BYREF | VT_I4, kOut}};
const Param kDocSetSelectionTimeParams[] = {{u"startBlock", VT_I4},
                                            {u"startOffsetInSecs", VT_R8},
                                            {u"endBlock", VT_I4},
                                            {u"endOffsetInSecs", VT_R8}};
// Setter and getter of one property have separate tables, because the setter takes the object by
// value and the getter needs a pointer to return it through. The two rows in kDocMembers share one
// id and differ in their invoke kind.
const Param kDocput_SelectionObjectParams[] = {{u"selection", VT_DISPATCH}};
const Param kDocget_SelectionObjectParams[] = {{u"value", VT_BYREF | VT_DISPATCH, kOut}};
const Param kDocget_MacrosParams[] = {{u"value", VT_BYREF | VT_DISPATCH, kOut}};
const Param kDocget_ServicesParams[] = {{u"value", VT_BYREF | VT_DISPATCH, kOut}};
// A single bit is returned as VT_I4, not as VT_BOOL, and SetDigitalOutputBit takes its state as
// VT_I4 too. A script that passes True to the setter therefore hands over -1 after the usual
// conversion, not 1.
const Param kDocGetDigitalInputBitParams[] = {{u"bitNumber", VT_I4},
                                              {u"value", VT_BYREF | VT_I4, kOut}};
const Param kDocGetDigitalOutputBitParams[] = {{u"bitNumber", VT_I4},
                                               {u"value", VT_BYREF | VT_I4, kOut}};
const Param kDocGetDigitalInputStateParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
const Param kDocGetDigitalOutputStateParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
// Only the analog value is a VT_R8; the digital setters below take integers. SetDigitalOutputBit
// addresses one bit by number, SetDigitalOutputState passes the state as a single number.
const Param kDocSetAnalogOutputValueParams[] = {{u"outputNumber", VT_I4}, {u"value", VT_R8}};
const Param kDocSetDigitalOutputBitParams[] = {{u"bitNumber", VT_I4}, {u"state", VT_I4}};
const Param kDocSetDigitalOutputStateParams[] = {{u"state", VT_I4}};
const Param kDocget_IsSamplingParams[] = {{u"value", VT_BYREF | VT_BOOL, kOut}};
const Param kDocget_IsRecordModeParams[] = {{u"value", VT_BYREF | VT_BOOL, kOut}};
// The order is sheet, row, column. The event OnDataPadSelectionChanged reports sheet, column, row,
// so a handler that feeds its arguments into GetDataPadValue has to swap the last two; as they are
// all VT_I4, nothing else reveals the mistake.
const Param kDocGetDataPadValueParams[] = {{u"sheetNumber", VT_I4},
                                           {u"rowNumber", VT_I4},
                                           {u"columnNumber", VT_I4},
                                           {u"value", VT_BYREF | VT_VARIANT, kOut}};
// The inputs are required, including flags, for which kDataFlags offers 0 for an array of VARIANTs
// and 1 for an array of doubles. The result is declared as VT_VARIANT because that can hold either
// kind of array.
const Param kDocGetChannelDataParams[] = {
    {u"flags", VT_I4},       {u"channelNumber", VT_I4}, {u"blockNumber", VT_I4},
    {u"startSample", VT_I4}, {u"numSamples", VT_I4},    {u"value", VT_BYREF | VT_VARIANT, kOut}};
const Param kDocGetChannelNameParams[] = {{u"channelNumber", VT_I4},
                                          {u"value", VT_BYREF | VT_BSTR, kOut}};
const Param kDocGetUnitsParams[] = {
    {u"channelNumber", VT_I4}, {u"blockNumber", VT_I4}, {u"value", VT_BYREF | VT_BSTR, kOut}};
// Unlike GetChannelData, this one has a default for the channel, so GetSelectedData(1) passes the
// flags 1 and the channel -1. flags comes first since a required parameter can't follow an
// optional one.
const Param kDocGetSelectedDataParams[] = {{u"flags", VT_I4},
                                           {u"channelNumber", VT_I4, kOpt, u"-1"},
                                           {u"value", VT_BYREF | VT_VARIANT, kOut}};
// The first parameter has the same name as an enumeration in kEnumerations, with 0 for the start
// and 1 for the end of the selection. Its declared type is still VT_I4, so other numbers reach the
// method as well.
const Param kDocGetSelectedValueParams[] = {{u"PointWithinSelection", VT_I4},
                                            {u"channelNumber", VT_I4},
                                            {u"value", VT_BYREF | VT_VARIANT, kOut}};
// Width and height default to -1 independently, so a caller may give a width alone. Both tables
// and methods have to treat them as signed numbers for this to work.
const Param kDocSaveTrevoViewAsImageParams[] = {
    {u"Path", VT_BSTR}, {u"width", VT_I4, kOpt, u"-1"}, {u"height", VT_I4, kOpt, u"-1"}};
const Param kDocGetVimbeChannelDataParams[] = {{u"flags", VT_I4},
                                               {u"channelNumber", VT_I4},
                                               {u"pageNumber", VT_I4},
                                               {u"subPageNumber", VT_I4},
                                               {u"secondsBeforeZeroPos", VT_R8},
                                               {u"secondsAfterZeroPos", VT_R8},
                                               {u"value", VT_BYREF | VT_VARIANT, kOut}};
// Eight inputs are followed by numberSamples as the result. It is separate from desiredSamples, so
// a client should go by the returned count and not assume that it equals the number it asked for.
const Param kDocMatLabPutChannelDataParams[] = {{u"matlab", VT_DISPATCH},
                                                {u"varName", VT_BSTR},
                                                {u"workspace", VT_BSTR},
                                                {u"flags", VT_I4},
                                                {u"channelNumber", VT_I4},
                                                {u"blockNumber", VT_I4},
                                                {u"startSampleNumber", VT_I4},
                                                {u"desiredSamples", VT_I4},
                                                {u"numberSamples", VT_BYREF | VT_I4, kOut}};
// real and imag are VT_VARIANT by value, which is why this member has its own invoker instead of
// Call. Neither is optional, and there is no kOut entry, so the call yields nothing but its
// HRESULT.
const Param kDocMatLabPutFullMatrixParams[] = {{u"matlab", VT_DISPATCH},
                                               {u"varName", VT_BSTR},
                                               {u"workspace", VT_BSTR},
                                               {u"real", VT_VARIANT},
                                               {u"imag", VT_VARIANT}};
const Param kDocget_SamplingRecordParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
const Param kDocget_NumberOfDisplayedChannelsParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
const Param kDocCreatePlotParams[] = {{u"Name", VT_BSTR}, {u"value", VT_BYREF | VT_DISPATCH, kOut}};
const Param kDocGetPlotParams[] = {{u"Name", VT_BSTR}, {u"value", VT_BYREF | VT_DISPATCH, kOut}};
// Unlike AppendFile, this form takes flags, and they're required. It is a member of its own, which
// leaves the id and the argument list of AppendFile as existing clients know them.
const Param kDocAppendFileExParams[] = {{u"filePath", VT_BSTR}, {u"flags", VT_I4}};
const Param kDocGetPlotIdParams[] = {{u"Name", VT_BSTR}, {u"value", VT_BYREF | VT_BSTR, kOut}};
const Param kDocGetViewPosParams[] = {{u"viewType", VT_BSTR},
                                      {u"value", VT_BYREF | VT_VARIANT, kOut}};
const Param kDocTVCDebugCommandParams[] = {
    {u"command", VT_BSTR}, {u"serial", VT_BSTR}, {u"value", VT_BYREF | VT_BSTR, kOut}};
// Each row joins an id, a name, an invoke kind, a parameter table and the function that makes the
// call. Call is built from the method pointer alone and never sees the table beside it, so the
// compiler doesn't notice a table that disagrees with the C++ signature. Ids run from 1 to 76 and
// 46 occurs twice, for put and get. Clients may have ids compiled in, so a new member takes 77
// instead of reusing or shifting one. The interface is dual, so the described order must also
// agree with the vtable: don't sort the rows.
const Member kDocMembers[] = {
    {1, u"Application", INVOKE_PROPERTYGET, kDocget_ApplicationParams,
     Call<&IZELTrevoDocument::get_Application>},
    {2, u"Parent", INVOKE_PROPERTYGET, kDocget_ParentParams, Call<&IZELTrevoDocument::get_Parent>},
    {3, u"Name", INVOKE_PROPERTYGET, kDocget_NameParams, Call<&IZELTrevoDocument::get_Name>},
    {4, u"FullName", INVOKE_PROPERTYGET, kDocget_FullNameParams,
     Call<&IZELTrevoDocument::get_FullName>},
    {5, u"Path", INVOKE_PROPERTYGET, kDocget_PathParams, Call<&IZELTrevoDocument::get_Path>},
    {6, u"Saved", INVOKE_PROPERTYGET, kDocget_SavedParams, Call<&IZELTrevoDocument::get_Saved>},
    {7, u"Activate", INVOKE_FUNC, {}, Call<&IZELTrevoDocument::Activate>},
    {8, u"Close", INVOKE_FUNC, kDocCloseParams, Call<&IZELTrevoDocument::Close>},
    {9, u"Print", INVOKE_FUNC, kDocPrintParams, Call<&IZELTrevoDocument::Print>},
    {10, u"Save", INVOKE_FUNC, {}, Call<&IZELTrevoDocument::Save>},
    {11, u"SaveAs", INVOKE_FUNC, kDocSaveAsParams, Call<&IZELTrevoDocument::SaveAs>},
    {12, u"AppendComment", INVOKE_FUNC, kDocAppendCommentParams,
     Call<&IZELTrevoDocument::AppendComment>},
    {13, u"PlayMacro", INVOKE_FUNC, kDocPlayMacroParams, Call<&IZELTrevoDocument::PlayMacro>},
    {14, u"StartSampling", INVOKE_FUNC, kDocStartSamplingParams,
     Call<&IZELTrevoDocument::StartSampling>},
    {15, u"StopSampling", INVOKE_FUNC, {}, Call<&IZELTrevoDocument::StopSampling>},
    {16, u"AddToDataPad", INVOKE_FUNC, {}, Call<&IZELTrevoDocument::AddToDataPad>},
    {17, u"NumberOfRecords", INVOKE_PROPERTYGET, kDocget_NumberOfRecordsParams,
     Call<&IZELTrevoDocument::get_NumberOfRecords>},
    {18, u"NumberOfChannels", INVOKE_PROPERTYGET, kDocget_NumberOfChannelsParams,
     Call<&IZELTrevoDocument::get_NumberOfChannels>},
    {19, u"GetRecordLength", INVOKE_FUNC, kDocGetRecordLengthParams,
     Call<&IZELTrevoDocument::GetRecordLength>},
    {20, u"SelectionStartRecord", INVOKE_PROPERTYGET, kDocget_SelectionStartRecordParams,
     Call<&IZELTrevoDocument::get_SelectionStartRecord>},
    {21, u"SelectionStartOffset", INVOKE_PROPERTYGET, kDocget_SelectionStartOffsetParams,
     Call<&IZELTrevoDocument::get_SelectionStartOffset>},
    {22, u"SelectionEndRecord", INVOKE_PROPERTYGET, kDocget_SelectionEndRecordParams,
     Call<&IZELTrevoDocument::get_SelectionEndRecord>},
    {23, u"SelectionEndOffset", INVOKE_PROPERTYGET, kDocget_SelectionEndOffsetParams,
     Call<&IZELTrevoDocument::get_SelectionEndOffset>},
    {24, u"SetSelectionRange", INVOKE_FUNC, kDocSetSelectionRangeParams,
     Call<&IZELTrevoDocument::SetSelectionRange>},
    {25, u"IsChannelSelected", INVOKE_FUNC, kDocIsChannelSelectedParams,
     Call<&IZELTrevoDocument::IsChannelSelected>},
    {26, u"SelectChannel", INVOKE_FUNC, kDocSelectChannelParams,
     Call<&IZELTrevoDocument::SelectChannel>},
    {27, u"ResetSelection", INVOKE_FUNC, {}, Call<&IZELTrevoDocument::ResetSelection>},
    {28, u"SelectRecord", INVOKE_FUNC, kDocSelectRecordParams,
     Call<&IZELTrevoDocument::SelectRecord>},
    {29, u"AppendFile", INVOKE_FUNC, kDocAppendFileParams, Call<&IZELTrevoDocument::AppendFile>},
    {30, u"ImportMacros", INVOKE_FUNC, kDocImportMacrosParams,
     Call<&IZELTrevoDocument::ImportMacros>},
    {31, u"GetRecordStartDate", INVOKE_FUNC, kDocGetRecordStartDateParams,
     Call<&IZELTrevoDocument::GetRecordStartDate>},
    {32, u"GetRecordSecsPerTick", INVOKE_FUNC, kDocGetRecordSecsPerTickParams,
     Call<&IZELTrevoDocument::GetRecordSecsPerTick>},
    {33, u"GetDataPadCurrentValue", INVOKE_FUNC, kDocGetDataPadCurrentValueParams,
     Call<&IZELTrevoDocument::GetDataPadCurrentValue>},
    {34, u"GetDataPadColumnFuncName", INVOKE_FUNC, kDocGetDataPadColumnFuncNameParams,
     Call<&IZELTrevoDocument::GetDataPadColumnFuncName>},
    {35, u"GetDataPadColumnUnit", INVOKE_FUNC, kDocGetDataPadColumnUnitParams,
     Call<&IZELTrevoDocument::GetDataPadColumnUnit>},
    {36, u"GetDataPadColumnChannel", INVOKE_FUNC, kDocGetDataPadColumnChannelParams,
     Call<&IZELTrevoDocument::GetDataPadColumnChannel>},
    {37, u"SetArithChanCalc", INVOKE_FUNC, kDocSetArithChanCalcParams,
     Call<&IZELTrevoDocument::SetArithChanCalc>},
    {38, u"SetChannelName", INVOKE_FUNC, kDocSetChannelNameParams,
     Call<&IZELTrevoDocument::SetChannelName>},
    {39, u"AddCommentAtSelection", INVOKE_FUNC, kDocAddCommentAtSelectionParams,
     Call<&IZELTrevoDocument::AddCommentAtSelection>},
    {40, u"PlayMessage", INVOKE_FUNC, kDocPlayMessageParams, Call<&IZELTrevoDocument::PlayMessage>},
    {41, u"GetName", INVOKE_FUNC, kDocGetNameParams, Call<&IZELTrevoDocument::GetName>},
    {42, u"SetDevice", INVOKE_FUNC, kDocSetDeviceParams, Call<&IZELTrevoDocument::SetDevice>},
    {43, u"TickPositionToRecordTime", INVOKE_FUNC, kDocTickPositionToRecordTimeParams,
     Call<&IZELTrevoDocument::TickPositionToRecordTime>},
    {44, u"RecordTimeToTickPosition", INVOKE_FUNC, kDocRecordTimeToTickPositionParams,
     Call<&IZELTrevoDocument::RecordTimeToTickPosition>},
    {45, u"SetSelectionTime", INVOKE_FUNC, kDocSetSelectionTimeParams,
     Call<&IZELTrevoDocument::SetSelectionTime>},
    {46, u"SelectionObject", INVOKE_PROPERTYPUT, kDocput_SelectionObjectParams,
     Call<&IZELTrevoDocument::put_SelectionObject>},
    {46, u"SelectionObject", INVOKE_PROPERTYGET, kDocget_SelectionObjectParams,
     Call<&IZELTrevoDocument::get_SelectionObject>},
    {47, u"Macros", INVOKE_PROPERTYGET, kDocget_MacrosParams, Call<&IZELTrevoDocument::get_Macros>},
    {48, u"WaitWhileSampling", INVOKE_FUNC, {}, Call<&IZELTrevoDocument::WaitWhileSampling>},
    {49, u"Services", INVOKE_PROPERTYGET, kDocget_ServicesParams,
     Call<&IZELTrevoDocument::get_Services>},
    {50, u"GetDigitalInputBit", INVOKE_FUNC, kDocGetDigitalInputBitParams,
     Call<&IZELTrevoDocument::GetDigitalInputBit>},
    {51, u"GetDigitalOutputBit", INVOKE_FUNC, kDocGetDigitalOutputBitParams,
     Call<&IZELTrevoDocument::GetDigitalOutputBit>},
    {52, u"GetDigitalInputState", INVOKE_FUNC, kDocGetDigitalInputStateParams,
     Call<&IZELTrevoDocument::GetDigitalInputState>},
    {53, u"GetDigitalOutputState", INVOKE_FUNC, kDocGetDigitalOutputStateParams,
     Call<&IZELTrevoDocument::GetDigitalOutputState>},
    {54, u"SetAnalogOutputValue", INVOKE_FUNC, kDocSetAnalogOutputValueParams,
     Call<&IZELTrevoDocument::SetAnalogOutputValue>},
    {55, u"SetDigitalOutputBit", INVOKE_FUNC, kDocSetDigitalOutputBitParams,
     Call<&IZELTrevoDocument::SetDigitalOutputBit>},
    {56, u"SetDigitalOutputState", INVOKE_FUNC, kDocSetDigitalOutputStateParams,
     Call<&IZELTrevoDocument::SetDigitalOutputState>},
    {57, u"IsSampling", INVOKE_PROPERTYGET, kDocget_IsSamplingParams,
     Call<&IZELTrevoDocument::get_IsSampling>},
    {58, u"IsRecordMode", INVOKE_PROPERTYGET, kDocget_IsRecordModeParams,
     Call<&IZELTrevoDocument::get_IsRecordMode>},
    {59, u"GetDataPadValue", INVOKE_FUNC, kDocGetDataPadValueParams,
     Call<&IZELTrevoDocument::GetDataPadValue>},
    {60, u"GetChannelData", INVOKE_FUNC, kDocGetChannelDataParams,
     Call<&IZELTrevoDocument::GetChannelData>},
    {61, u"GetChannelName", INVOKE_FUNC, kDocGetChannelNameParams,
     Call<&IZELTrevoDocument::GetChannelName>},
    {62, u"GetUnits", INVOKE_FUNC, kDocGetUnitsParams, Call<&IZELTrevoDocument::GetUnits>},
    {63, u"GetSelectedData", INVOKE_FUNC, kDocGetSelectedDataParams,
     Call<&IZELTrevoDocument::GetSelectedData>},
    {64, u"GetSelectedValue", INVOKE_FUNC, kDocGetSelectedValueParams,
     Call<&IZELTrevoDocument::GetSelectedValue>},
    {65, u"SaveTrevoViewAsImage", INVOKE_FUNC, kDocSaveTrevoViewAsImageParams,
     Call<&IZELTrevoDocument::SaveTrevoViewAsImage>},
    {66, u"GetVimbeChannelData", INVOKE_FUNC, kDocGetVimbeChannelDataParams,
     Call<&IZELTrevoDocument::GetVimbeChannelData>},
    {67, u"MatLabPutChannelData", INVOKE_FUNC, kDocMatLabPutChannelDataParams,
     Call<&IZELTrevoDocument::MatLabPutChannelData>},
    {68, u"MatLabPutFullMatrix", INVOKE_FUNC, kDocMatLabPutFullMatrixParams, PutFullMatrixInvoker},
    {69, u"SamplingRecord", INVOKE_PROPERTYGET, kDocget_SamplingRecordParams,
     Call<&IZELTrevoDocument::get_SamplingRecord>},
    {70, u"NumberOfDisplayedChannels", INVOKE_PROPERTYGET, kDocget_NumberOfDisplayedChannelsParams,
     Call<&IZELTrevoDocument::get_NumberOfDisplayedChannels>},
    {71, u"CreatePlot", INVOKE_FUNC, kDocCreatePlotParams, Call<&IZELTrevoDocument::CreatePlot>},
    {72, u"GetPlot", INVOKE_FUNC, kDocGetPlotParams, Call<&IZELTrevoDocument::GetPlot>},
    {73, u"AppendFileEx", INVOKE_FUNC, kDocAppendFileExParams,
     Call<&IZELTrevoDocument::AppendFileEx>},
    {74, u"GetPlotId", INVOKE_FUNC, kDocGetPlotIdParams, Call<&IZELTrevoDocument::GetPlotId>},
    {75, u"GetViewPos", INVOKE_FUNC, kDocGetViewPosParams, Call<&IZELTrevoDocument::GetViewPos>},
    {76, u"TVCDebugCommand", INVOKE_FUNC, kDocTVCDebugCommandParams,
     Call<&IZELTrevoDocument::TVCDebugCommand>},
};
// ---- IZELTrevoApplication
const Param kAppget_NameParams[] = {{u"value", VT_BYREF | VT_BSTR, kOut}};
const Param kAppget_FullNameParams[] = {{u"value", VT_BYREF | VT_BSTR, kOut}};
const Param kAppget_ParentParams[] = {{u"value", VT_BYREF | VT_DISPATCH, kOut}};
// The result is called doc here and in Open, not value as in most getters. A result parameter
// isn't passed by script callers, so its name matters mainly to tools that display the type
// library.
const Param kAppget_ActiveDocumentParams[] = {{u"doc", VT_BYREF | VT_DISPATCH, kOut}};
const Param kAppget_ApplicationParams[] = {{u"value", VT_BYREF | VT_DISPATCH, kOut}};
const Param kAppget_VisibleParams[] = {{u"value", VT_BYREF | VT_BOOL, kOut}};
// Quit() passes False, like Close() on a document. The plural in the parameter name fits the wider
// reach of the call.
const Param kAppQuitParams[] = {{u"discardUnsavedDocs", VT_BOOL, kOpt, u"False"}};
const Param kAppget_BusyParams[] = {{u"value", VT_BYREF | VT_BOOL, kOut}};
const Param kAppget_GettingStartedFolderParams[] = {{u"Path", VT_BYREF | VT_BSTR, kOut}};
const Param kAppget_MyDataFolderParams[] = {{u"Path", VT_BYREF | VT_BSTR, kOut}};
// Path and isVoskTar are required, while position and size are four separate options, each with
// the default -1. ShowHtmlFrame(p, False, 10) passes x = 10 and leaves y, width and height at -1.
const Param kAppShowHtmlFrameParams[] = {
    {u"Path", VT_BSTR},         {u"isVoskTar", VT_BOOL},        {u"x", VT_I4, kOpt, u"-1"},
    {u"y", VT_I4, kOpt, u"-1"}, {u"width", VT_I4, kOpt, u"-1"}, {u"height", VT_I4, kOpt, u"-1"}};
// Open returns the document as an IDispatch pointer, so a script can go on with the object it has
// just opened and need not read ActiveDocument afterwards. Without the second argument flags is 0.
const Param kAppOpenParams[] = {
    {u"Path", VT_BSTR}, {u"flags", VT_I4, kOpt, u"0"}, {u"doc", VT_BYREF | VT_DISPATCH, kOut}};
const Param kAppGetConfigTabTextParams[] = {{u"tabName", VT_BSTR},
                                            {u"text", VT_BYREF | VT_BSTR, kOut}};
const Param kAppget_MyWelcomeCenterFolderParams[] = {{u"Path", VT_BYREF | VT_BSTR, kOut}};
// discardUnsavedDoc has no default, in contrast to Close and Quit, so the caller has to decide
// each time. The result is a string with the document's name, not the document.
const Param kAppCloseActiveDocumentParams[] = {{u"discardUnsavedDoc", VT_BOOL},
                                               {u"closedDocName", VT_BYREF | VT_BSTR, kOut}};
const Param kAppget_AppExeFolderParams[] = {{u"Path", VT_BYREF | VT_BSTR, kOut}};
// Ids are counted per interface: 1 is Name here but Application in kDocMembers, so an id means
// something only together with its interface. The properties in this table have a getter and no
// setter, Visible included, so a client that tries to assign one finds no matching row. The next
// free id is 17.
const Member kAppMembers[] = {
    {1, u"Name", INVOKE_PROPERTYGET, kAppget_NameParams, Call<&IZELTrevoApplication::get_Name>},
    {2, u"FullName", INVOKE_PROPERTYGET, kAppget_FullNameParams,
     Call<&IZELTrevoApplication::get_FullName>},
    {3, u"Parent", INVOKE_PROPERTYGET, kAppget_ParentParams,
     Call<&IZELTrevoApplication::get_Parent>},
    {4, u"ActiveDocument", INVOKE_PROPERTYGET, kAppget_ActiveDocumentParams,
     Call<&IZELTrevoApplication::get_ActiveDocument>},
    {5, u"Application", INVOKE_PROPERTYGET, kAppget_ApplicationParams,
     Call<&IZELTrevoApplication::get_Application>},
    {6, u"Visible", INVOKE_PROPERTYGET, kAppget_VisibleParams,
     Call<&IZELTrevoApplication::get_Visible>},
    {7, u"Quit", INVOKE_FUNC, kAppQuitParams, Call<&IZELTrevoApplication::Quit>},
    {8, u"Busy", INVOKE_PROPERTYGET, kAppget_BusyParams, Call<&IZELTrevoApplication::get_Busy>},
    {9, u"GettingStartedFolder", INVOKE_PROPERTYGET, kAppget_GettingStartedFolderParams,
     Call<&IZELTrevoApplication::get_GettingStartedFolder>},
    {10, u"MyDataFolder", INVOKE_PROPERTYGET, kAppget_MyDataFolderParams,
     Call<&IZELTrevoApplication::get_MyDataFolder>},
    {11, u"ShowHtmlFrame", INVOKE_FUNC, kAppShowHtmlFrameParams,
     Call<&IZELTrevoApplication::ShowHtmlFrame>},
    {12, u"Open", INVOKE_FUNC, kAppOpenParams, Call<&IZELTrevoApplication::Open>},
    {13, u"GetConfigTabText", INVOKE_FUNC, kAppGetConfigTabTextParams,
     Call<&IZELTrevoApplication::GetConfigTabText>},
    {14, u"MyWelcomeCenterFolder", INVOKE_PROPERTYGET, kAppget_MyWelcomeCenterFolderParams,
     Call<&IZELTrevoApplication::get_MyWelcomeCenterFolder>},
    {15, u"CloseActiveDocument", INVOKE_FUNC, kAppCloseActiveDocumentParams,
     Call<&IZELTrevoApplication::CloseActiveDocument>},
    {16, u"AppExeFolder", INVOKE_PROPERTYGET, kAppget_AppExeFolderParams,
     Call<&IZELTrevoApplication::get_AppExeFolder>},
};
// ---- IZELTrevoSelection
const Param kSelget_SelectionStartRecordParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
// A setter table has just the new value and no kOut entry. The value is named after what it holds,
// record or offset, whereas the getters call theirs value.
const Param kSelput_SelectionStartRecordParams[] = {{u"record", VT_I4}};
const Param kSelget_SelectionStartOffsetParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
const Param kSelput_SelectionStartOffsetParams[] = {{u"offset", VT_I4}};
const Param kSelget_SelectionEndRecordParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
const Param kSelput_SelectionEndRecordParams[] = {{u"record", VT_I4}};
const Param kSelget_SelectionEndOffsetParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
const Param kSelput_SelectionEndOffsetParams[] = {{u"offset", VT_I4}};
// Same types and order as the SetSelectionRange table of the document, but a separate array, so a
// change to one has to be made in the other by hand if the two are meant to stay alike.
const Param kSelSetSelectionRangeParams[] = {{u"startBlock", VT_I4},
                                             {u"startBlockOffset", VT_I4},
                                             {u"endBlock", VT_I4},
                                             {u"endBlockOffset", VT_I4}};
const Param kSelIsChannelSelectedParams[] = {{u"channel", VT_I4},
                                             {u"value", VT_BYREF | VT_BOOL, kOut}};
const Param kSelSelectChannelParams[] = {{u"channel", VT_I4}, {u"select", VT_BOOL}};
const Param kSelGetChannelRangeTopParams[] = {{u"channel", VT_I4},
                                              {u"value", VT_BYREF | VT_R8, kOut}};
const Param kSelGetChannelRangeBottomParams[] = {{u"channel", VT_I4},
                                                 {u"value", VT_BYREF | VT_R8, kOut}};
// SetChannelRange(3) passes 1.0, -1.0 and True, so setting a range also asks for the channel to be
// selected unless the caller passes False as the fourth argument. Top comes before bottom, both as
// VT_R8, and swapped values are not caught by their type.
const Param kSelSetChannelRangeParams[] = {{u"channel", VT_I4},
                                           {u"top", VT_R8, kOpt, u"1.0"},
                                           {u"bottom", VT_R8, kOpt, u"-1.0"},
                                           {u"select", VT_BOOL, kOpt, u"True"}};
// Ids 1 to 4 stand twice, once with INVOKE_PROPERTYGET and once with INVOKE_PROPERTYPUT, so a
// lookup has to compare id and invoke kind together; with the id alone an assignment could end in
// the getter. That gives 15 rows for 11 ids. The document offers the same four positions under ids
// 20 to 23, but only for reading, so moving a single end of the selection goes through this
// interface.
const Member kSelMembers[] = {
    {1, u"SelectionStartRecord", INVOKE_PROPERTYGET, kSelget_SelectionStartRecordParams,
     Call<&IZELTrevoSelection::get_SelectionStartRecord>},
    {1, u"SelectionStartRecord", INVOKE_PROPERTYPUT, kSelput_SelectionStartRecordParams,
     Call<&IZELTrevoSelection::put_SelectionStartRecord>},
    {2, u"SelectionStartOffset", INVOKE_PROPERTYGET, kSelget_SelectionStartOffsetParams,
     Call<&IZELTrevoSelection::get_SelectionStartOffset>},
    {2, u"SelectionStartOffset", INVOKE_PROPERTYPUT, kSelput_SelectionStartOffsetParams,
     Call<&IZELTrevoSelection::put_SelectionStartOffset>},
    {3, u"SelectionEndRecord", INVOKE_PROPERTYGET, kSelget_SelectionEndRecordParams,
     Call<&IZELTrevoSelection::get_SelectionEndRecord>},
    {3, u"SelectionEndRecord", INVOKE_PROPERTYPUT, kSelput_SelectionEndRecordParams,
     Call<&IZELTrevoSelection::put_SelectionEndRecord>},
    {4, u"SelectionEndOffset", INVOKE_PROPERTYGET, kSelget_SelectionEndOffsetParams,
     Call<&IZELTrevoSelection::get_SelectionEndOffset>},
    {4, u"SelectionEndOffset", INVOKE_PROPERTYPUT, kSelput_SelectionEndOffsetParams,
     Call<&IZELTrevoSelection::put_SelectionEndOffset>},
    {5, u"SetSelectionRange", INVOKE_FUNC, kSelSetSelectionRangeParams,
     Call<&IZELTrevoSelection::SetSelectionRange>},
    {6, u"IsChannelSelected", INVOKE_FUNC, kSelIsChannelSelectedParams,
     Call<&IZELTrevoSelection::IsChannelSelected>},
    {7, u"SelectChannel", INVOKE_FUNC, kSelSelectChannelParams,
     Call<&IZELTrevoSelection::SelectChannel>},
    {8, u"ResetSelection", INVOKE_FUNC, {}, Call<&IZELTrevoSelection::ResetSelection>},
    {9, u"GetChannelRangeTop", INVOKE_FUNC, kSelGetChannelRangeTopParams,
     Call<&IZELTrevoSelection::GetChannelRangeTop>},
    {10, u"GetChannelRangeBottom", INVOKE_FUNC, kSelGetChannelRangeBottomParams,
     Call<&IZELTrevoSelection::GetChannelRangeBottom>},
    {11, u"SetChannelRange", INVOKE_FUNC, kSelSetChannelRangeParams,
     Call<&IZELTrevoSelection::SetChannelRange>},
};
// ---- IZELTrevoServices
const Param kSrvSleepParams[] = {{u"ms", VT_I4}, {u"showDefaultMsg", VT_BOOL, kOpt, u"True"}};
// Breakpoint demands its text, and the stop button is on by default. Sleep above has a True
// default too, so a short call to either shows more to the user, not less.
const Param kSrvBreakpointParams[] = {{u"msgText", VT_BSTR},
                                      {u"hasStopBtn", VT_BOOL, kOpt, u"True"}};
// Both times are VT_I4 milliseconds, going by the Ms in their names, and a signed 32-bit number of
// them ends after about 24.8 days. EndProgress is the separate call that goes with this one.
const Param kSrvShowProgressInPlayerParams[] = {
    {u"curMs", VT_I4}, {u"totalMs", VT_I4}, {u"description", VT_BSTR}};
const Param kSrvShouldExitCurrentRepeatParams[] = {{u"value", VT_BYREF | VT_BOOL, kOut}};
// The handler is passed as text and not as an object. eventId is meant for the constants in
// kEventIds, 0 to 4, which are a different numbering from the ids in kEvtMembers.
const Param kSrvRegisterScriptEventParams[] = {
    {u"eventId", VT_I4}, {u"optionalInfo", VT_BSTR}, {u"eventHandler", VT_BSTR}};
// Both numbers are required integers, so a script's fractional value is rounded by the usual
// VARIANT conversion before it gets here.
const Param kSrvPlayBeepParams[] = {{u"freqHerz", VT_I4}, {u"durationMsec", VT_I4}};
const Param kSrvIsPlayingMacroParams[] = {{u"value", VT_BYREF | VT_BOOL, kOut}};
// IsPlayingMacro and ShouldExitCurrentRepeat only return a value but are declared with
// INVOKE_FUNC, not as property getters. Changing that would alter the invoke kind that existing
// clients send with the ids 9 and 6. The rows without parameters use {}, which stands for an empty
// table.
const Member kSrvMembers[] = {
    {1, u"Sleep", INVOKE_FUNC, kSrvSleepParams, Call<&IZELTrevoServices::Sleep>},
    {2, u"Breakpoint", INVOKE_FUNC, kSrvBreakpointParams, Call<&IZELTrevoServices::Breakpoint>},
    {3, u"ShowProgressInPlayer", INVOKE_FUNC, kSrvShowProgressInPlayerParams,
     Call<&IZELTrevoServices::ShowProgressInPlayer>},
    {4, u"EndProgress", INVOKE_FUNC, {}, Call<&IZELTrevoServices::EndProgress>},
    {5, u"StopMacroExecution", INVOKE_FUNC, {}, Call<&IZELTrevoServices::StopMacroExecution>},
    {6, u"ShouldExitCurrentRepeat", INVOKE_FUNC, kSrvShouldExitCurrentRepeatParams,
     Call<&IZELTrevoServices::ShouldExitCurrentRepeat>},
    {7, u"RegisterScriptEvent", INVOKE_FUNC, kSrvRegisterScriptEventParams,
     Call<&IZELTrevoServices::RegisterScriptEvent>},
    {8, u"PlayBeep", INVOKE_FUNC, kSrvPlayBeepParams, Call<&IZELTrevoServices::PlayBeep>},
    {9, u"IsPlayingMacro", INVOKE_FUNC, kSrvIsPlayingMacroParams,
     Call<&IZELTrevoServices::IsPlayingMacro>},
    {10,
     u"DeregisterScriptEvents",
     INVOKE_FUNC,
     {},
     Call<&IZELTrevoServices::DeregisterScriptEvents>},
};
// ---- IZELTrevoPlot
const Param kPlotget_MarkupParams[] = {{u"value", VT_BYREF | VT_BSTR, kOut}};
const Param kPlotput_MarkupParams[] = {{u"markup", VT_BSTR}};
// PlotType has the name of an enumeration in kEnumerations, with the values 0 to 4, but is
// declared as VT_I4. The colour is passed as a string, so its format is checked by the method and
// not by the argument conversion.
const Param kPlotPlotDataPadSelectionParams[] = {
    {u"PlotType", VT_I4}, {u"updatesOnline", VT_BOOL}, {u"colourRGB", VT_BSTR}};
const Param kPlotget_ViewInstanceParams[] = {{u"value", VT_BYREF | VT_I4, kOut}};
// Markup can be read and written under id 1, while ViewInstance has only a getter. Plots are
// handed out by CreatePlot and GetPlot of the document as IDispatch pointers; no coclass below is
// tied to this interface.
const Member kPlotMembers[] = {
    {1, u"Markup", INVOKE_PROPERTYGET, kPlotget_MarkupParams, Call<&IZELTrevoPlot::get_Markup>},
    {1, u"Markup", INVOKE_PROPERTYPUT, kPlotput_MarkupParams, Call<&IZELTrevoPlot::put_Markup>},
    {2, u"PlotDataPadSelection", INVOKE_FUNC, kPlotPlotDataPadSelectionParams,
     Call<&IZELTrevoPlot::PlotDataPadSelection>},
    {3, u"ViewInstance", INVOKE_PROPERTYGET, kPlotget_ViewInstanceParams,
     Call<&IZELTrevoPlot::get_ViewInstance>},
    {4, u"OpenView", INVOKE_FUNC, {}, Call<&IZELTrevoPlot::OpenView>},
};
// ---- -
const Param kEvtOnNewSamplesParams[] = {{u"newTicks", VT_I4}};
// Parameters of events are inputs for the client's handler. None of the event tables has a kOut
// entry, so a handler can't give a value back this way.
const Param kEvtOnCommentAddedParams[] = {
    {u"text", VT_BSTR}, {u"channel", VT_I4}, {u"recordIndex", VT_I4}, {u"position", VT_I4}};
// Old and new state come together, so a handler can tell which bits changed without remembering
// the previous event. With old = 5 and new = 4, for example, old XOR new is 1, so only the lowest
// bit has changed.
const Param kEvtOnDigitalInputChangedAdvancedParams[] = {
    {u"digitalByteOld", VT_I4}, {u"digitalByteNew", VT_I4}, {u"tick", VT_I4}};
// The four integers and flags come first, the two VT_R8 values last: the guideline's value, then
// the signal's. A script handler takes its arguments by position, so this order is part of the
// interface.
const Param kEvtOnGuidelineCrossedParams[] = {
    {u"channelNumber", VT_I4}, {u"guidelineNumber", VT_I4}, {u"isRising", VT_BOOL},
    {u"position", VT_I4},      {u"guidelineValue", VT_R8},  {u"signalValue", VT_R8}};
const Param kEvtOnKeysPressedParams[] = {
    {u"key", VT_BSTR}, {u"isControlKeyDown", VT_BOOL}, {u"isShiftKeyDown", VT_BOOL}};
// Column comes before row, and width before height, in contrast to GetDataPadValue, which takes
// the row first.
const Param kEvtOnDataPadSelectionChangedParams[] = {
    {u"sheet", VT_I4}, {u"column", VT_I4}, {u"row", VT_I4}, {u"width", VT_I4}, {u"height", VT_I4}};
const Param kEvtOnEventDataArrivedParams[] = {{u"channelNumber", VT_I4},
                                              {u"isInternalDetectorChannel", VT_BOOL},
                                              {u"eventValue", VT_R8},
                                              {u"position", VT_I4}};
// The invokers are nullptr because these calls go the other way: the document raises the event and
// the client's object implements it. Nothing may dispatch an incoming call through this table,
// since there is no function behind the rows. Clients' sinks recognise an event by its id, so 1 to
// 12 have to stay as they are, and the code that raises the events has to use the same numbers.
const Member kEvtMembers[] = {
    {1, u"OnStartSampling", INVOKE_FUNC, {}, nullptr},
    {2, u"OnStartSamplingBlock", INVOKE_FUNC, {}, nullptr},
    {3, u"OnNewSamples", INVOKE_FUNC, kEvtOnNewSamplesParams, nullptr},
    {4, u"OnFinishSamplingBlock", INVOKE_FUNC, {}, nullptr},
    {5, u"OnFinishSampling", INVOKE_FUNC, {}, nullptr},
    {6, u"OnSelectionChange", INVOKE_FUNC, {}, nullptr},
    {7, u"OnCommentAdded", INVOKE_FUNC, kEvtOnCommentAddedParams, nullptr},
    {8, u"OnDigitalInputChangedAdvanced", INVOKE_FUNC, kEvtOnDigitalInputChangedAdvancedParams,
     nullptr},
    {9, u"OnGuidelineCrossed", INVOKE_FUNC, kEvtOnGuidelineCrossedParams, nullptr},
    {10, u"OnKeysPressed", INVOKE_FUNC, kEvtOnKeysPressedParams, nullptr},
    {11, u"OnDataPadSelectionChanged", INVOKE_FUNC, kEvtOnDataPadSelectionChangedParams, nullptr},
    {12, u"OnEventDataArrived", INVOKE_FUNC, kEvtOnEventDataArrivedParams, nullptr},
};

// Dual means that a client can call through the vtable or through IDispatch::Invoke.
// TYPEFLAG_FOLEAUTOMATION states that the methods use automation types only, which lets the
// system's type library marshaler carry calls between processes. A parameter of another type in
// one of the tables would break that promise.
constexpr WORD kDual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

// The description points at the IID and refers to the member array, both of which live as long as
// the program. The name and the IID have to belong to the same interface that the Call entries of
// the member table are built from; nothing here checks it.
const qv::disp::Interface kDocumentItf = {&IID_IZELTrevoDocument, u"IZELTrevoDocument", kDocMembers,
                                          u"IZELTrevoDocument Interface", kDual};
const qv::disp::Interface kApplicationItf = {&IID_IZELTrevoApplication, u"IZELTrevoApplication",
                                             kAppMembers, u"IZELTrevoApplication Interface", kDual};
const qv::disp::Interface kSelectionItf = {&IID_IZELTrevoSelection, u"IZELTrevoSelection",
                                           kSelMembers, u"IZELTrevoSelection Interface", kDual};
const qv::disp::Interface kServicesItf = {&IID_IZELTrevoServices, u"IZELTrevoServices", kSrvMembers,
                                          u"IZELTrevoServices Interface", kDual};
// The member list is empty, so the type information gives this interface a name and an IID but no
// member ids. A document returns its macros as a plain IDispatch pointer, and a client learns
// nothing about callable names from this entry.
const qv::disp::Interface kScriptsItf = {
    &IID_IZELTrevoScripts,
    u"IZELTrevoScripts",
    {},
    u"IZELTrevoScripts : Contains a collection of user macros.",
    kDual};
const qv::disp::Interface kPlotItf = {&IID_IZELTrevoPlot, u"IZELTrevoPlot", kPlotMembers,
                                      u"IZELTrevoPlot Interface", kDual};
// Without TYPEFLAG_FDUAL this is a pure dispatch interface: events reach a client's sink through
// Invoke with the ids from kEvtMembers, never through a vtable slot. That suits script engines,
// which can only offer an IDispatch.
const qv::disp::Interface kEventsItf = {&IID_IQuorvaneDocEvents, u"IQuorvaneDocEvents", kEvtMembers,
                                        u"IQuorvaneDocEvents Interface", TYPEFLAG_FDISPATCHABLE};

const qv::disp::ImplType kApplicationImpl[] = {{&kApplicationItf, IMPLTYPEFLAG_FDEFAULT}};
// A coclass may have one default interface for incoming calls and one for events, so FDEFAULT
// appears twice without conflict; FSOURCE tells them apart. Clients that bind events by the class,
// such as Visual Basic with WithEvents, look for the default source. Without FSOURCE the events
// interface would be declared as one that the document implements itself.
const qv::disp::ImplType kDocumentImpl[] = {
    {&kDocumentItf, IMPLTYPEFLAG_FDEFAULT},
    {&kEventsItf, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
const qv::disp::ImplType kSelectionImpl[] = {{&kSelectionItf, IMPLTYPEFLAG_FDEFAULT}};
const qv::disp::ImplType kServicesImpl[] = {{&kServicesItf, IMPLTYPEFLAG_FDEFAULT}};

const qv::disp::CoClass kApplicationClass = {&CLSID_Application, u"Application", kApplicationImpl,
                                             u"Morvelanthics Trevo App Class"};
// The class id is taken from TrevoDocCore, whereas the other three classes use CLSID constants. By
// pointing at that one definition, the type library and the document core can't drift apart. Only
// this class has a source interface among its entries.
const qv::disp::CoClass kDocumentClass = {&TrevoDocCore::kDocumentClassId, u"Document", kDocumentImpl,
                                          u"Morvelanthics Trevo Document Class"};
const qv::disp::CoClass kSelectionClass = {&CLSID_Selection, u"Selection", kSelectionImpl,
                                           u"Morvelanthics Trevo Selection Class"};
const qv::disp::CoClass kServicesClass = {&CLSID_Services, u"Services", kServicesImpl,
                                          u"Morvelanthics Trevo Services Class"};

// kScriptsItf and kPlotItf belong to no coclass, so this list is the only path from kLibrary to
// them. A new interface has to be entered here even if a coclass already refers to it, to keep the
// list complete.
const qv::disp::Interface *const kInterfaces[] = {&kApplicationItf, &kDocumentItf, &kEventsItf,
                                                  &kSelectionItf,   &kServicesItf, &kScriptsItf,
                                                  &kPlotItf};
const qv::disp::CoClass *const kCoClasses[] = {&kApplicationClass, &kDocumentClass,
                                               &kSelectionClass, &kServicesClass};

// Id and version are the key under which LoadTypeInfoOf looks the library up, and both places use
// the same constants so that what is registered is also what is searched for. The 1.0 in the
// description is plain text and doesn't follow kTypeLibMajor and kTypeLibMinor when they change.
const qv::disp::Library kLibrary = {&LIBID_ZELTrevo,
                                    u"ZELTrevo",
                                    kTypeLibMajor,
                                    kTypeLibMinor,
                                    kInterfaces,
                                    kCoClasses,
                                    u"Morvelanthics Quorvane Zarida 1.0 Type Library"};

// The nonzero values 1 and 2 occupy separate bits, so their sum 3 is distinct from either. The
// stop modes in the next table are consecutive numbers for alternatives, where adding two of them
// would make no sense.
const EnumConstant kSaveAsOptions[] = {
    {u"kTDSNone", 0}, {u"kTDSUseLastSaveOptions", 1}, {u"kTDSSaveAllDisplayableChannels", 2}};
const EnumConstant kStopModes[] = {
    {u"kSMSampleForPeriod", 0}, {u"kSMStopSamplingAfterTriggerTime", 1}, {u"kSMUserStop", 2}};
// These are single bits at the top of a 32-bit value and can be combined with OR: 0x40000000 |
// 0x20000000 is 1610612736. 0x80000000 is larger than the greatest LONG, 2147483647, so it needs
// the cast, which keeps the bit pattern and makes the number -2147483648. Scripts see this
// negative value, so a test for the flag has to use AND and not a comparison with zero.
const EnumConstant kCalcFlags[] = {{u"kSetCalcAutoScale", LONG(0x80000000u)},
                                   {u"kSetCalcScaleOutput", 0x40000000},
                                   {u"kSetCalcUseSourceUnits", 0x20000000}};
// One bit for each part, so that GetName can take several at once: 4 + 8 + 16 = 28 asks for path,
// file and extension. Adding a constant here doesn't change the default of 31 in
// kDocGetNameParams.
const EnumConstant kNameParts[] = {
    {u"kTNPServer", 1}, {u"kTNPDevice", 2}, {u"kTNPPath", 4}, {u"kTNPFile", 8}, {u"kTNPExt", 16}};
// Don't confuse these numbers with the event ids in kEvtMembers: 3 is kGuidelineEvent here, but
// OnNewSamples there, and the guideline event has the id 9.
const EnumConstant kEventIds[] = {{u"kDefaultEvent", 0},
                                  {u"kEventChannelEvent", 1},
                                  {u"kDigitalIOEvent", 2},
                                  {u"kGuidelineEvent", 3},
                                  {u"kKeyPressedEvent", 4}};
const EnumConstant kDataFlags[] = {{u"kArrayOfVariants", 0}, {u"kArrayOfDoubles", 1}};
const EnumConstant kPoints[] = {{u"kPointAtSelectionStart", 0}, {u"kPointAtSelectionEnd", 1}};
const EnumConstant kPlotTypes[] = {{u"kPlotBar", 0},
                                   {u"kPlotTime", 1},
                                   {u"kPlotScatter", 2},
                                   {u"kPlotHistogram", 3},
                                   {u"kPlotCurveFit", 4}};
// The enumerations are kept outside kLibrary, which refers only to interfaces and coclasses, and
// are reached through TypeLibraryEnumerations. A new constant array has no effect until it is
// listed here. The parameter tables declare such values as VT_I4 and never refer to these names,
// so the link between a parameter and its constants is by convention.
const EnumDescription kEnumerations[] = {
    {u"TrevoDocSaveAsOptions", kSaveAsOptions}, {u"SampleStopMode", kStopModes},
    {u"TSetChanCalcFlags", kCalcFlags},         {u"TrevoNameParts", kNameParts},
    {u"ScriptingEventIds", kEventIds},          {u"ChannelDataFlags", kDataFlags},
    {u"PointWithinSelection", kPoints},         {u"PlotType", kPlotTypes}};

}  // namespace

// The span only views the static array: the caller owns nothing, and the view stays valid for the
// life of the program.
std::span<const EnumDescription> TypeLibraryEnumerations() { return kEnumerations; }

// Returns the one static description by reference, the same object that RegisterTypeLibrary
// registers, so its address may be kept.
const qv::disp::Library &TypeLibrary() { return kLibrary; }

// Passes the result of the registration on unchanged. LoadTypeInfoOf calls it on demand, so it can
// run more than once in a process and at a time when the library is already registered.
HRESULT RegisterTypeLibrary() { return qv::disp::RegisterLibrary(&kLibrary); }

// Finds the type information for an interface or a class by its GUID. It asks for the registered
// library first and, if that fails, registers it and tries once more. On success the caller
// receives a reference in *info and has to release it. Apart from a null info, a failure comes
// back as the HRESULT of the step that went wrong.
HRESULT LoadTypeInfoOf(REFGUID guid, LCID lcid, ITypeInfo **info) {
  // Checked before the line below writes through the pointer. Clearing *info at once means that
  // the early returns further down leave the caller with null and not with an old pointer.
  if (!info) return E_POINTER;
  *info = nullptr;
  // The smart pointer releases the library on every way out of the function, the error returns
  // included.
  CComPtr<ITypeLib> lib;
  // Looks the library up in the registry by id and version, so it depends on the machine's state
  // and not on the tables above. &lib.p writes straight into the raw pointer, which is only right
  // while lib is empty; a library already held there would be leaked.
  HRESULT hr = LoadRegTypeLib(LIBID_ZELTrevo, kTypeLibMajor, kTypeLibMinor, lcid, &lib.p);
  // Every failure leads to a registration, not just the one for an unregistered library, so a
  // registered entry whose file is gone or can't be read is handled the same way.
  if (FAILED(hr)) {
    hr = RegisterTypeLibrary();
    // If registering fails, its error replaces the one from the first load, so the caller sees why
    // the repair failed and not what was wrong before.
    if (FAILED(hr)) return hr;
    // The second attempt is the last one. There is no loop, so a library that registers but still
    // can't be loaded ends in an error and not in endless retries.
    hr = LoadRegTypeLib(LIBID_ZELTrevo, kTypeLibMajor, kTypeLibMinor, lcid, &lib.p);
    if (FAILED(hr)) return hr;
  }
  // Works for the IIDs and CLSIDs that the loaded library describes; an unknown GUID comes back as
  // a failure code. lib is released on return, but a type info keeps its containing library alive,
  // so the caller may go on using it.
  return lib->GetTypeInfoOfGuid(guid, info);
}

}  // namespace ZEL
