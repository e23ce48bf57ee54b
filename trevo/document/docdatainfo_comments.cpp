// What the core document's comment and selection operations ask of the data object: the
// comment actions, the emptied selection and the settings' registrar.
#include "messages/actions/actionscomments.h"
#include "messages/selection/selectionobject.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/settingsdocument.h"

IAction *DocDataInfo::MakeDeleteCommentsAction(std::vector<CComPtr<ITrevoComment>> comments) {
  IAction *action = new Trevo::DeleteComments(AutoInterface(), std::move(comments));
  action->AddRef();
  return action;
}

IAction *DocDataInfo::MakeCommentTextAction(ITrevoComment *comment, const ZEL::String &text) {
  if (!comment) return nullptr;
  IAction *action = new Trevo::SetCommentTextAction(AutoInterface(), comment, text);
  action->AddRef();
  return action;
}

void DocDataInfo::EmptySelection() {
  if (m_selection) m_selection->Reset();
  ClearSelection();
}

ISettingsRegistrar *DocDataInfo::SettingsRegistrar() {
  Trevo::SettingsDocument *settings = SettingsDoc();
  return settings ? settings->Rep().registrar.p : nullptr;
}
