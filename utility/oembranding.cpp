#include "utility/oembranding.h"

const std::vector<ZEL::BrandingPair> &LoadOemBranding(HMODULE) {
  // Built on first use and kept until exit.
  static const std::vector<ZEL::BrandingPair> *list = new std::vector<ZEL::BrandingPair>{
      {u"TREVOFORWINDOWS", u"Quorvane Zarida"},
      {u"TREVO", u"Quorvane Zarida"},
      {u"TARNIVOX", u"Tarnivox"},
      {u"OEM", u"Morvelanthics"},
  };
  return *list;
}
