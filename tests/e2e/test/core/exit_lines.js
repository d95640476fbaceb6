'use strict';
// The seven lines every exit prints, in their order, for the code it asked for.

function exitLines(code) {
  return [
    `========== 程序退出，退出码: Some(${code}) ==========`,
    '[退出] 步骤1: 停止监控线程...',
    '[退出] 步骤2: 清理壁纸窗口...',
    '[退出] 步骤3: 恢复桌面壁纸...',
    '[退出] 步骤4: 再次恢复桌面（双重保险）...',
    '[退出] 步骤5: 等待系统处理...',
    '========== 桌面恢复完成，程序退出 ==========',
  ];
}

module.exports = { exitLines };
