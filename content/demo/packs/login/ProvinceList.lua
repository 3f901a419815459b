-- Provinces, their cities and the cities' counties, with the codes the registration sends.
PROVINCE_LIST = {
  { NAME = '北京', CODE = '11', CITY = {
    { NAME = '北京', CODE = '1101', CITY = {
      { NAME = '东城区', CODE = '110101' }, { NAME = '西城区', CODE = '110102' }, { NAME = '海淀区', CODE = '110108' } } } } },
  { NAME = '广东', CODE = '44', CITY = {
    { NAME = '广州', CODE = '4401', CITY = {
      { NAME = '越秀区', CODE = '440104' }, { NAME = '天河区', CODE = '440106' } } },
    { NAME = '深圳', CODE = '4403', CITY = {
      { NAME = '福田区', CODE = '440304' }, { NAME = '南山区', CODE = '440305' } } } } },
  { NAME = '四川', CODE = '51', CITY = {
    { NAME = '成都', CODE = '5101', CITY = {
      { NAME = '锦江区', CODE = '510104' }, { NAME = '武侯区', CODE = '510107' } } } } },
}
