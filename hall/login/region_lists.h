// The registration form's province, city and county lists from `ProvinceList.luac`, and the codes of the
// names shown in them. The script is read again for every refill; the maps only ever grow, and a name keeps
// the code it got first (two provinces with a city of the same name share the first one's code).
#pragma once

#include <map>
#include <string>

#include "ui/ui.h"

using RegionMap = std::map<std::u16string, std::u16string>;

inline constexpr int kProvinceCombo = 1045;
inline constexpr int kCityCombo = 1044;
inline constexpr int kCountyCombo = 1043;

namespace login {

class RegionLists {
 public:
  explicit RegionLists(std::u16string packPath) : packPath_(std::move(packPath)) {}

  // Each fills its combo box of the form, selects the first item and refills the lists below it.
  void FillProvinces(ui::Handle form);
  void FillCities(ui::Handle form);
  void FillCounties(ui::Handle form);

  const RegionMap& Provinces() const { return provinces_; }
  const RegionMap& Cities() const { return cities_; }
  const RegionMap& Counties() const { return counties_; }
  // The code of a name, empty when it was never shown.
  static std::u16string CodeOf(const RegionMap& map, const std::u16string& name);

 private:
  // Lists the regions of `level` (0 provinces, 1 cities of the selected province, 2 counties of the selected
  // city) in its combo box, recording every region passed on the way in its first-wins map.
  void FillLevel(ui::Handle form, int level);

  std::u16string packPath_;
  RegionMap provinces_;
  RegionMap cities_;
  RegionMap counties_;
};

}  // namespace login
