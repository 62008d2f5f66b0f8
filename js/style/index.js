import 'tom-select/dist/css/tom-select.css';
import './base.css';
import './grid.css';
import './glimpse.css';
import './column_summary.css';
import './folder_icon.css';
import './kernel_lost.css';
import './layout.css';
