-- Words a nickname must not contain.
CHARLIST = { '管理员', '客服', '系统消息', 'admin', 'GM' }
